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

// Marks a user function call for as long as its body runs. The marks form
// a chain on the native stack, innermost first, from the interpreter's
// record. (A CallRun marks many.)
class FunctionFrame {
public:
    explicit FunctionFrame(const CallCode& call) : call_(&call), caller_(interpreter().trace.innermost) {
        interpreter().trace.innermost = this;
    }
    ~FunctionFrame() { interpreter().trace.innermost = caller_; }
    FunctionFrame(const FunctionFrame&) = delete;
    FunctionFrame& operator=(const FunctionFrame&) = delete;

    // The calls under way, outermost first, runs of one function folded.
    static std::vector<ChainLink> chain();
    // The call of the innermost function under way, or null outside any.
    static const CallCode* innermostCall();

protected:
    // The mark of a CallRun, which stands for no call of its own.
    struct OfCalls {};
    explicit FunctionFrame(OfCalls) : call_(nullptr), caller_(interpreter().trace.innermost) {
        interpreter().trace.innermost = this;
    }

private:
    const CallCode* call_;  // the call code outlives the call; null for a CallRun
    const FunctionFrame* caller_;
};

// Marks the calls of frames that keep no mark of their own (the executor's
// loop, run/vm.cpp): as many as they are at the time, innermost first.
class CallRun : public FunctionFrame {
public:
    CallRun() : FunctionFrame(OfCalls{}) {}
    virtual std::size_t calls() const = 0;
    virtual const CallCode& call(std::size_t fromInnermost) const = 0;

protected:
    ~CallRun() = default;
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
