#include "run/interpreter.h"

#include "support/stack.h"

namespace tova {

namespace {

// Points the thread, and each layer's part, at `interpreter` (or at none).
void runFor(Interpreter* interpreter) {
    currentInterpreter = interpreter;
    currentValueState = interpreter != nullptr ? &interpreter->values : nullptr;
    currentCodeState = interpreter != nullptr ? &interpreter->code : nullptr;
}

void* takeInterpreter() { return currentInterpreter; }
void putInterpreter(void* taken) { runFor(static_cast<Interpreter*>(taken)); }

} // namespace

CurrentInterpreter::CurrentInterpreter(Interpreter& interpreter) : previous_(currentInterpreter) {
    setThreadHandOver({takeInterpreter, putInterpreter});
    runFor(&interpreter);
}

CurrentInterpreter::~CurrentInterpreter() { runFor(previous_); }

} // namespace tova
