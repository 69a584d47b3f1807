// Laying out an expression's integer walk as a plan, and running the plan.
#pragma once

#include <cstdint>

#include "code/code.h"
#include "value/scope.h"

namespace tova {

// The plan of an expression whose integer walk has just gone from start to
// end (so every group in it is filled and every literal read); false, with
// `plan` left empty, when it cannot be laid out.
bool buildIntegerPlan(const ExpressionCode& code, IntegerPlan& plan);

} // namespace tova
