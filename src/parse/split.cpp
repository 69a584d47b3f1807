#include "parse/split.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "support/failure.h"
#include "support/text.h"

namespace tova {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The nesting rules. At depth 0 a quote, a brace or a parenthesis opens a
// group, and the group ends at the character that brings the depth back to
// 0. Inside quotes every character is ordinary up to the closing quote of the
// same kind; inside braces only braces count; inside parentheses only
// parentheses count. A closing brace or parenthesis at depth 0 is ordinary.
bool opensGroup(char c) { return c == '"' || c == '\'' || c == '{' || c == '('; }

constexpr std::uint32_t noClose = GroupCloses::never;

[[noreturn]] void throwUnbalanced(const std::string& text) {
    const std::optional<OpenText> open = findOpenText(text);
    if (!open) throw UnbalancedText{{unbalancedTextStatus}, {}, {}};
    throw UnbalancedText{{unbalancedTextStatus}, describeOpenText(text, *open), explainOpenText(text, *open)};
}

// At most this many characters of the line are shown on each side of the opener.
constexpr std::size_t shownAroundOpener = 40;

void traceCharacters(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        std::cout << static_cast<int>(i) << '/' << text[i] << '\n' << std::flush;
        if (text[i] == '\n') std::cout << "detected newline, reset\n" << std::flush;
    }
}

} // namespace

// The walk along a token, outside its groups, goes from a character to the
// next, and from a group's opener past its close (past the end of the text
// when it never closes), and ends at a blank or a line feed. Its steps make
// a forest whose roots are the blanks, the line feeds and the two places past
// the text (n and n + 1), each step leading to a later place. Numbered depth
// first, the places a walk passes through from `from` are those whose
// subtree holds `from`.
struct TokenJumps {
    std::vector<std::uint32_t> stop;   // where the walk from each place ends: a root
    std::vector<std::uint32_t> first;  // each place's number, depth first
    std::vector<std::uint32_t> count;  // the places in its subtree, itself included

    // Whether the walk from `from` passes through `to`.
    bool passes(std::size_t from, std::size_t to) const {
        return first[to] <= first[from] && first[from] < first[to] + count[to];
    }
};

namespace {

std::unique_ptr<const TokenJumps> layOutJumps(std::string_view text, const GroupCloses& groups) {
    const std::size_t n = text.size();
    // The step from each place; 0 at a root (every step leads further on).
    std::vector<std::uint32_t> step(n + 2, 0);
    GroupCloses::Walk closes(groups, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n' || isBlank(c)) continue;
        if (!opensGroup(c)) {
            step[i] = static_cast<std::uint32_t>(i + 1);
            continue;
        }
        const std::uint32_t close = closes.closeOf(i);
        step[i] = static_cast<std::uint32_t>(close == noClose ? n + 1 : close + std::size_t(1));
    }
    auto jumps = std::make_unique<TokenJumps>();
    jumps->stop.resize(n + 2);
    jumps->first.resize(n + 2);
    jumps->count.assign(n + 2, 1);
    for (std::size_t i = 0; i < n + 2; ++i)
        if (step[i] != 0) jumps->count[step[i]] += jumps->count[i];
    // Each place's subtree takes the numbers from its own on; its children
    // (earlier places) take theirs in turn from what it has left.
    std::vector<std::uint32_t> unused(n + 2);
    std::uint32_t next = 0;
    for (std::size_t i = n + 2; i-- > 0;) {
        if (step[i] == 0) {
            jumps->first[i] = next;
            next += jumps->count[i];
            jumps->stop[i] = static_cast<std::uint32_t>(i);
        } else {
            jumps->first[i] = unused[step[i]];
            unused[step[i]] += jumps->count[i];
            jumps->stop[i] = jumps->stop[step[i]];
        }
        unused[i] = jumps->first[i] + 1;
    }
    return jumps;
}

// Cuts text[begin, end) into statements of tokens, handing each token to
// `token` (as the range it covers) and each statement's end to `statementEnd`.
// Every token is a range of the text: blanks are dropped only at the start of
// a line, before its first token begins. With `jumps`, a token is crossed at
// once; without, character by character and group by group. Gives the steps
// it took.
template <typename Token, typename StatementEnd>
std::size_t cut(std::string_view text, const GroupCloses& groups, const TokenJumps* jumps, std::size_t begin,
                std::size_t end, int debug, Token&& token, StatementEnd&& statementEnd) {
    GroupCloses::Walk closes(groups, begin);
    std::size_t steps = 0;
    std::size_t statementStart = begin;
    std::size_t start = begin;
    bool lineStart = false;
    std::size_t i = begin;
    while (i < end) {
        const char c = text[i];
        if (c == '\n') {
            if (debug != 0) traceCharacters(text, i, i + 1);
            token(start, i);
            statementEnd(statementStart, i);
            lineStart = true;
            statementStart = start = ++i;
            continue;
        }
        if (isBlank(c)) {
            if (debug != 0) traceCharacters(text, i, i + 1);
            if (!lineStart) token(start, i);
            start = ++i;
            continue;
        }
        lineStart = false;
        ++steps;
        if (jumps != nullptr) {
            // (The walk of `closes` is left behind: it is not used again.)
            const std::size_t stop = jumps->stop[i];
            if (stop < end) {
                i = stop;
                continue;
            }
            if (!jumps->passes(i, end)) throwUnbalanced(std::string(text.substr(begin, end - begin)));
            i = end;
            continue;
        }
        std::size_t last = i;
        if (opensGroup(c)) {
            last = closes.closeOf(i);
            if (last == noClose || last >= end) {
                if (debug != 0) traceCharacters(text, i, end);
                throwUnbalanced(std::string(text.substr(begin, end - begin)));
            }
        }
        if (debug != 0) traceCharacters(text, i, last + 1);
        i = last + 1;
    }
    token(start, end);
    statementEnd(statementStart, end);
    return steps;
}

} // namespace

StatementList splitStatements(const std::string& text, int debug) {
    if (debug == 1)
        std::cout << "debugging mode is activated, printing debug information while parsing.\n"
                  << std::flush;
    StatementList result(1);
    cut(
        text, GroupCloses(text), nullptr, 0, text.size(), debug,
        [&](std::size_t from, std::size_t to) { result.back().emplace_back(text, from, to - from); },
        [&](std::size_t, std::size_t) { result.emplace_back(); });
    result.pop_back();
    return result;
}

GroupCloses::GroupCloses(std::string_view text) {
    if (text.size() >= noClose) throw failures::sourceTooLong();
    // A bracket's partner is found by counting that kind of bracket alone, so
    // the answer holds wherever a cut meets the bracket at its depth 0.
    std::vector<std::size_t> openBraces;
    std::vector<std::size_t> openParentheses;
    const auto close = [this](std::vector<std::size_t>& open, std::uint32_t at) {
        if (open.empty()) return;
        entries_[open.back()].close = at;
        open.pop_back();
    };
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '{':
            openBraces.push_back(entries_.size());
            entries_.push_back({i, noClose});
            break;
        case '(':
            openParentheses.push_back(entries_.size());
            entries_.push_back({i, noClose});
            break;
        case '"':
        case '\'': entries_.push_back({i, noClose}); break;
        case '}': close(openBraces, i); break;
        case ')': close(openParentheses, i); break;
        default: break;
        }
    }
    entries_.shrink_to_fit();
    std::uint32_t nextDouble = noClose;
    std::uint32_t nextSingle = noClose;
    for (std::size_t k = entries_.size(); k-- > 0;) {
        const std::uint32_t at = entries_[k].at;
        if (text[at] == '"') {
            entries_[k].close = nextDouble;
            nextDouble = at;
        } else if (text[at] == '\'') {
            entries_[k].close = nextSingle;
            nextSingle = at;
        }
    }
}

GroupCloses::Walk::Walk(const GroupCloses& closes, std::size_t from)
    : closes_(closes),
      next_(static_cast<std::size_t>(
          std::lower_bound(closes.entries_.begin(), closes.entries_.end(), from,
                           [](const Entry& entry, std::size_t at) { return entry.at < at; }) -
          closes.entries_.begin())) {}

std::uint32_t GroupCloses::Walk::closeOf(std::size_t at) {
    const std::vector<Entry>& entries = closes_.entries_;
    while (next_ < entries.size() && entries[next_].at < at) ++next_;
    return next_ < entries.size() && entries[next_].at == at ? entries[next_].close : noClose;
}

SourceText::SourceText(std::string text) : text_(std::move(text)), closes_(text_.view()) {}

SourceText::~SourceText() = default;

std::size_t SourceText::keptBytes() const {
    const std::size_t jumps = jumps_ ? 3 * jumps_->stop.size() * sizeof(std::uint32_t) : 0;
    return sizeof(SourceText) + text_.size() + closes_.keptBytes() + jumps;
}

namespace {

// A keyword and three operands, or a target, an operator and an expression.
constexpr std::size_t usualTokens = 4;

} // namespace

std::vector<SourceText::Cut> SourceText::split(std::string_view part, std::size_t keptTokens) const {
    const std::string_view whole = text_.view();
    const auto begin = static_cast<std::size_t>(part.data() - whole.data());
    std::vector<Cut> result(1);
    std::size_t kept = 0;
    // Walks within a few times the text's length cost no more than laying out the jumps.
    if (!jumps_ && walked_ > 4 * whole.size() + 65536) jumps_ = layOutJumps(whole, closes_);
    walked_ += cut(
        whole, closes_, jumps_.get(), begin, begin + part.size(), 0,
        [&](std::size_t from, std::size_t to) {
            StatementView& tokens = result.back().tokens;
            // Room for a statement's usual few tokens at once, rather than growing to them.
            if (tokens.capacity() == 0) tokens.reserve(std::min<std::size_t>(keptTokens, usualTokens));
            if (keptTokens == SIZE_MAX) tokens.push_back(whole.substr(from, to - from));
            else if (to > from && kept < keptTokens) {
                tokens.push_back(whole.substr(from, to - from));
                ++kept;
            }
        },
        [&](std::size_t from, std::size_t to) {
            result.back().text = whole.substr(from, to - from);
            result.emplace_back();
            kept = 0;
        });
    result.pop_back();
    return result;
}

std::vector<std::size_t> statementStartLines(const std::string& text) {
    const GroupCloses groups(text);
    GroupCloses::Walk closes(groups, 0);
    std::vector<std::size_t> starts{1};
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts.push_back(++line);
        } else if (opensGroup(text[i])) {
            // Line feeds inside a group belong to its statement.
            const std::uint32_t close = closes.closeOf(i);
            const std::size_t last = close == noClose ? text.size() - 1 : close;
            line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                                        text.begin() + static_cast<std::ptrdiff_t>(last) + 1, '\n'));
            i = last;
        }
    }
    return starts;
}

std::optional<OpenText> findOpenText(const std::string& text) {
    const GroupCloses groups(text);
    GroupCloses::Walk closes(groups, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!opensGroup(text[i])) continue;
        if (const std::uint32_t close = closes.closeOf(i); close != noClose) {
            i = close;
            continue;
        }
        // The group opened here runs to the end: inside it only its own kind
        // of bracket counts, and never brings the depth back to 0.
        OpenText open{text[i], 1, i, 1, 1};
        if (open.opener == '{' || open.opener == '(') {
            const char closer = open.opener == '{' ? '}' : ')';
            for (std::size_t j = i + 1; j < text.size(); ++j) {
                if (text[j] == open.opener) ++open.count;
                else if (text[j] == closer) --open.count;
            }
        }
        const std::size_t lineStart = text.rfind('\n', i);
        open.column = i + 1 - (lineStart == std::string::npos ? 0 : lineStart + 1);
        open.line += static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
        return open;
    }
    return std::nullopt;
}

namespace {

// "column 7", or "line 2, column 7" past the first line.
std::string placeOf(const std::string& text, std::size_t offset) {
    const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t column = offset + 1 - (lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    return (line > 1 ? "line " + std::to_string(line) + ", column " : std::string("column ")) + std::to_string(column);
}

// In the group opened at `at` and closing at `close` (or running to the end),
// the first bracket of the group's own kind that stands between quotes, as its
// writer would read them, and what it did there.
std::string quotedBracketIn(const std::string& text, std::size_t at, std::size_t close) {
    const char opener = text[at];
    const char closer = opener == '{' ? '}' : ')';
    const bool braces = opener == '{';
    const std::size_t last = close == noClose ? text.size() - 1 : close;
    std::vector<std::size_t> openers{at};  // the group's own brackets open at each point
    char quote = 0;
    std::size_t quoteAt = 0;
    for (std::size_t j = at + 1; j <= last; ++j) {
        const char c = text[j];
        if (c == opener || c == closer) {
            if (quote != 0) {
                std::string line = std::string("the ") + c + " at " + placeOf(text, j) + " stands inside the quote " +
                                   quote + " opened at " + placeOf(text, quoteAt) + ", but inside " +
                                   (braces ? "braces" : "parentheses") + " quotes do not protect brackets, so it ";
                if (c == opener)
                    line += braces ? "opened one more brace" : "opened one more parenthesis";
                else
                    line += std::string("closed the ") + (braces ? "brace {" : "parenthesis (") + " opened at " +
                            placeOf(text, openers.back());
                return line + "; put such a text in a variable outside the " + (braces ? "braces" : "parentheses");
            }
            if (c == opener) openers.push_back(j);
            else if (openers.size() > 1) openers.pop_back();
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
            quoteAt = j;
        } else if (c == quote) {
            quote = 0;
        }
    }
    return {};
}

} // namespace

std::string explainOpenText(const std::string& text, const OpenText& open) {
    // The open group itself, then the groups before it, nearest first.
    std::vector<std::pair<std::size_t, std::uint32_t>> groups;
    const GroupCloses closes(text);
    GroupCloses::Walk walk(closes, 0);
    for (std::size_t i = 0; i < open.offset; ++i) {
        if (!opensGroup(text[i])) continue;
        const std::uint32_t close = walk.closeOf(i);
        if (text[i] == '{' || text[i] == '(') groups.emplace_back(i, close);
        if (close == noClose) break;
        i = close;
    }
    if (open.opener == '{' || open.opener == '(') groups.emplace_back(open.offset, noClose);
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        if (std::string cause = quotedBracketIn(text, group->first, group->second); !cause.empty()) return cause;
    return {};
}

std::string describeOpenText(const std::string& text, const OpenText& open) {
    std::string what;
    switch (open.opener) {
    case '"':
    case '\'': what = std::string("the quote ") + open.opener; break;
    case '(': what = open.count == 1 ? "the parenthesis (" : std::to_string(open.count) + " parentheses"; break;
    default: what = open.count == 1 ? "the brace {" : std::to_string(open.count) + " braces"; break;
    }
    std::string where = open.line > 1 ? "line " + std::to_string(open.line) + ", column " : "column ";
    where += std::to_string(open.column);
    std::string line = open.count == 1 ? what + " opened at " + where + " is not closed"
                                       : what + " are left open, the first opened at " + where;

    // The line the opener stands on, cut short around it.
    const std::size_t start = open.offset + 1 - open.column;
    std::size_t end = text.find('\n', open.offset);
    if (end == std::string::npos) end = text.size();
    std::size_t from = start;
    std::size_t to = end;
    if (open.offset - from > shownAroundOpener) from = open.offset - shownAroundOpener;
    if (to - open.offset > shownAroundOpener) to = open.offset + shownAroundOpener;
    std::string excerpt = text.substr(from, to - from);
    for (char& c : excerpt)
        if (c == '\t' || c == '\r') c = ' ';
    if (from > start) excerpt = "..." + excerpt;
    if (to < end) excerpt += "...";
    return line + ": " + excerpt;
}

} // namespace tova
