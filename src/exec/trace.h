// Where a failure arose: the statement that was running and the chain of user
// functions that led to it, for the report the program gives when it fails.
#pragma once

#include <string>
#include <vector>

#include "parse/split.h"

namespace tova {

// Marks a user function call for as long as its body runs.
class FunctionFrame {
public:
    explicit FunctionFrame(const std::string& name);
    ~FunctionFrame();
    FunctionFrame(const FunctionFrame&) = delete;
    FunctionFrame& operator=(const FunctionFrame&) = delete;
};

// Remembers `statement` as the place of the failure under way, unless a more
// deeply nested run has already done so.
void noteFailingStatement(const Statement& statement);

// One line naming the place of the last failure, or empty when none was noted.
std::string describeFailure();

} // namespace tova
