// A line typed at the prompt, looked at before it runs: statements to run as
// they are, an expression whose value is to be shown, or a slip that would do
// something nobody means (bind a number, assign with an operator that does
// not assign, open with another language's keyword), which is not run but
// answered with what it would have done and the TOVA form meant.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tova {

struct LineCheck {
    enum class Verdict {
        Run,   // statements, run as typed
        Show,  // one expression or one call: run, and its value shown
        Hint,  // not run; `hint` says why
    };
    Verdict verdict = Verdict::Run;
    std::string hint;  // one line, without the "tova: " that starts it on screen
};

// Whether a name is bound to a variable where the line would run.
using IsVariable = std::function<bool(std::string_view name)>;

// Looks at a complete typed text (its quotes and brackets closed).
LineCheck checkTypedLine(const std::string& text, const IsVariable& isVariable);

// The TOVA keyword a word most likely mistypes ("eachh", "ad", "comapre"),
// or empty when none is near.
std::string nearKeyword(std::string_view word);

} // namespace tova
