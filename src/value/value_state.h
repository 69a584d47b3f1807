// What the value layer keeps for one interpreter: the interpreter's record
// (run/interpreter.h) holds it, and the thread running that interpreter
// reaches it through `valueState()`.
#pragma once

#include <string>

namespace tova {

// The text of the last number reading that failed, kept for the failure
// report: the exception itself carries only "stoi" or "stof".
struct UnreadableNumber {
    bool noted = false;
    std::string text;
    bool written = false;  // a token of code or list text, not a Value's text
};

struct ValueState {
    // Whether any Scope of this interpreter has bound a name that does not
    // start like one (see Scope::anyUnusualNameBound).
    bool unusualNameBound = false;
    UnreadableNumber unreadableNumber;
};

// The value layer's part of the interpreter the thread runs for; set with
// the rest of the record (see CurrentInterpreter).
inline thread_local ValueState* currentValueState = nullptr;

inline ValueState& valueState() { return *currentValueState; }

} // namespace tova
