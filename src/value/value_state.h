// What the value layer keeps for one interpreter: the interpreter's record
// (run/interpreter.h) holds it, and the thread running that interpreter
// reaches it through `valueState()`.
#pragma once

namespace tova {

struct ValueState {
    // Whether any Scope of this interpreter has bound a name that does not
    // start like one (see Scope::anyUnusualNameBound).
    bool unusualNameBound = false;
};

// The value layer's part of the interpreter the thread runs for; set with
// the rest of the record (see CurrentInterpreter).
inline thread_local ValueState* currentValueState = nullptr;

inline ValueState& valueState() { return *currentValueState; }

} // namespace tova
