// Showing the value of a line typed at the prompt, as a calculator does: a
// lone name or expression, or a call whose function gives a value.
#pragma once

#include <optional>
#include <string>

#include "run/run.h"
#include "value/value.h"

namespace tova {

// How a value is shown: as $str$ renders it, except that a string stands in
// quotes, so that "1" and 1 differ; nothing for an unspecified value.
std::optional<std::string> shownValue(const Value& value);

// Whether a function's text has an `end` with a value; a function that ends
// without one gives no value worth showing (its result is the integer 0).
bool endsWithValue(const Value& function);

// The value of the typed text, one expression or one call, run against the
// bindings of the prompt's run; none for a call of a builtin that only acts,
// or of a function without `end value`. A failure leaves with its place noted.
std::optional<Value> valueOfTypedLine(Run& run, const std::string& text);

// Runs the typed text and writes its value, when it has one, on its own line.
void showValueOfTypedLine(Run& run, const std::string& text);

} // namespace tova
