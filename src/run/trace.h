// Where a failure arose: the statement that was running and the chain of user
// functions that led to it, for the report the program gives when it fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse/split.h"

namespace tova {

// Marks a user function call for as long as its body runs. The frames form
// a chain on the native stack, innermost first.
class FunctionFrame {
public:
    explicit FunctionFrame(const std::string& name) : name_(name), caller_(innermost) { innermost = this; }
    ~FunctionFrame() { innermost = caller_; }
    FunctionFrame(const FunctionFrame&) = delete;
    FunctionFrame& operator=(const FunctionFrame&) = delete;

    // The names of the calls under way, outermost first.
    static std::vector<std::string> chain();

private:
    // The interpreter runs on one thread, so the chain is the process's.
    static inline const FunctionFrame* innermost = nullptr;
    const std::string& name_;  // lives in the call code, which outlives the call
    const FunctionFrame* caller_;
};

// Remembers `statement` as the place of the failure under way, unless a more
// deeply nested run has already done so.
// `statement` is the statement's text as it stands in its code.
void noteFailingStatement(std::string_view statement);

// One line naming the place of the last failure, or empty when none was noted.
std::string describeFailure();

} // namespace tova
