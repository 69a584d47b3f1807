// The report of a failure in the terms of the person who wrote the script:
// which statement failed and where, what went wrong, and what may have been meant.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "parse/split.h"

namespace tova {

enum class ReportStyle {
    // The runtime's own report of the exception follows, with its message.
    BeforeRuntimeReport,
    // Nothing follows: the REPL's prompt reports and goes on.
    Alone,
};

// The lines to write on standard error, each starting with "tova: ", from
// the failure and what was noted while it left the run (run/trace.h).
std::vector<std::string> describeFailure(const std::exception_ptr& failure, ReportStyle style);

// The lines, each starting with "tova: ", that say what a text that does not
// balance leaves open and, when a quoted bracket is to blame, why.
std::vector<std::string> describeUnbalancedText(const UnbalancedText& unbalanced);

// The candidate nearest to `name` by edits (a character added, dropped or
// changed, or two neighbours swapped), when few enough edits make it a likely
// slip of the keyboard; empty when none is.
std::string nearestName(const std::string& name, const std::vector<std::string>& candidates);

// One line of at most `width` characters: line breaks and tabs become blanks,
// and a longer text keeps the part around the first `focus` in it (its start
// when the focus is empty or absent), marking the cuts with "...".
std::string shortenAround(std::string text, const std::string& focus, std::size_t width = 120);

} // namespace tova
