// Where a failure arose: the statement that was running, the chain of user
// functions that led to it, the file and line it stands on and the names in
// reach there, for the report given when a run fails (run/report.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "code/code.h"
#include "parse/split.h"
#include "run/interpreter.h"

namespace tova {

struct Run;

// Marks a user function call for as long as its body runs. The frames form
// a chain on the native stack, innermost first, from the interpreter's record.
class FunctionFrame {
public:
    explicit FunctionFrame(const CallCode& call) : call_(call), caller_(interpreter().trace.innermostCall) {
        interpreter().trace.innermostCall = this;
    }
    ~FunctionFrame() { interpreter().trace.innermostCall = caller_; }
    FunctionFrame(const FunctionFrame&) = delete;
    FunctionFrame& operator=(const FunctionFrame&) = delete;

    // The names of the calls under way, outermost first.
    static std::vector<std::string> chain();
    // The call of the innermost function under way, or null outside any.
    static const CallCode* innermostCall() {
        const FunctionFrame* innermost = interpreter().trace.innermostCall;
        return innermost != nullptr ? &innermost->call_ : nullptr;
    }

private:
    const CallCode& call_;  // the call code outlives the call
    const FunctionFrame* caller_;
};

// What is known of the failure under way (FailurePlace).
const FailurePlace& failurePlace();

// Called by every run of statements that a failure leaves, innermost first:
// the first call keeps the statement, the calls under way and the names in
// reach of `run`; every call notes the statement the failure passes through.
void noteFailingStatement(const StatementCode& statement, Run& run);

// Called when a failure leaves the statements of a file (`code`, cut from
// `text`): unless a file is noted already, the failing statement's line in
// it is worked out.
void noteFailureInFile(const std::string& path, const std::string& text, const BlockCode& code);

// Forgets the failure, once it has been reported and the session goes on.
void forgetFailure();

// Notices that need no failure, such as a module `also` found nowhere, are
// written to standard error at once when this is on; the entry decides. When
// off, they wait for the report of a failure, if one comes.
void setNoticesImmediate(bool immediate);
bool noticesImmediate();
// Gives a notice: at once, or kept for the failure report.
void giveNotice(const std::string& text);
// The notices kept so far.
const std::vector<std::string>& keptNotices();

} // namespace tova
