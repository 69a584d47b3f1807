// A line typed at the prompt: its check before it runs, the notes on the
// calls in it and help about it are made for any text without fault, and a
// check that answers the line always says something.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "builtins/registry.h"
#include "main/argument_note.h"
#include "main/help.h"
#include "main/line_check.h"
#include "run/execute.h"
#include "run/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A session's interpreter, made afresh, with a few variables bound.
    tova::Interpreter interpreter;
    const tova::CurrentInterpreter current(interpreter);
    tova::registerBuiltins();
    tova::Scope scope;
    tova::executeText("one = { end arg0 }\nx = 1\nlist l", nullptr, &scope);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const tova::LineCheck check =
        tova::checkTypedLine(text, [&scope](std::string_view name) { return scope.find(name) != nullptr; });
    if ((check.verdict == tova::LineCheck::Verdict::Hint) == check.hint.empty()) std::abort();
    (void)tova::extraArgumentNotes(text, scope);
    if (!tova::helpAbout(text)) (void)tova::noHelpAbout(text);
    return 0;
}
