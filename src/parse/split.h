// The one parser: cuts source text into statements and statements into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/exit.h"
#include "support/text.h"

namespace tova {

using Statement = std::vector<std::string>;
using StatementList = std::vector<Statement>;

// Text that a quote, a parenthesis or a brace leaves open at its end: it ends
// the program with status 51, saying what is open and where.
struct UnbalancedText : ProgramExit {
    std::string description;  // one line, as describeOpenText gives it
    std::string cause;        // empty, or one line, as explainOpenText gives it
};

// How many groups, blocks and calls may nest inside one another in one text,
// and lists inside one another in list text. Each level of code costs native
// stack and memory when it runs, so text nested more deeply ends the run with
// a clear error long before either runs out.
inline constexpr std::uint32_t deepestNesting = 20000;

// Statements end at line feeds and tokens at blanks, except inside quotes,
// braces or parentheses. Text left open at its end throws UnbalancedText.
// A non-zero `debug` traces every character on standard output.
StatementList splitStatements(const std::string& text, int debug = 0);

// A statement whose tokens are views into a SourceText.
using StatementView = std::vector<std::string_view>;

// For each character of a text that opens a group at depth 0 (a quote, a
// brace, a parenthesis), where the group closes: a quote at the next quote of
// its kind; a brace or a parenthesis where the braces (or the parentheses)
// after it balance, every other character being ordinary inside it. Kept only
// for those characters, in the order they stand, so that it takes memory in
// proportion to the groups of a text rather than to its length.
class GroupCloses {
public:
    static constexpr std::uint32_t never = UINT32_MAX;  // a group that never closes

    explicit GroupCloses(std::string_view text);

    // Reads the closes of the groups met while walking a text forward from
    // `from`: each lookup starts where the one before it stopped.
    class Walk {
    public:
        Walk(const GroupCloses& closes, std::size_t from);
        // Where the group opened at `at` (a character that opens one) closes.
        std::uint32_t closeOf(std::size_t at);

    private:
        const GroupCloses& closes_;
        std::size_t next_;
    };

    std::size_t keptBytes() const { return entries_.capacity() * sizeof(Entry); }

private:
    struct Entry {
        std::uint32_t at;
        std::uint32_t close;
    };
    std::vector<Entry> entries_;
};

// Where a walk along the tokens of a part of a SourceText may jump (split.cpp).
struct TokenJumps;

// A text that is cut again and again, part by part: code is cut into
// statements, and each statement's groups and blocks are cut again when they
// first run, down to the innermost. Where each quote, brace and parenthesis
// closes is found once for the whole text, so cutting a part costs only the
// characters of that part that lie outside its groups, however deeply they
// nest, and the tokens are views into the text rather than copies of it.
class SourceText {
public:
    explicit SourceText(std::string text);
    ~SourceText();
    SourceText(const SourceText&) = delete;
    SourceText& operator=(const SourceText&) = delete;

    std::string_view text() const { return text_.view(); }
    // A part of text() as a Text of its own, sharing the bytes.
    Text slice(std::string_view part) const { return text_.slice(part); }
    // One statement of a part: the text it spans and its tokens, all of them
    // or the first few that are not empty.
    struct Cut {
        std::string_view text;
        StatementView tokens;
    };
    // The statements of `part`, a view into text(), exactly as
    // splitStatements(std::string(part)) cuts them; UnbalancedText when a
    // quote or bracket opened in the part does not close within it. With
    // `keptTokens`, each statement keeps only its first so many tokens that
    // are not empty, for code that ignores the tokens after them.
    std::vector<Cut> split(std::string_view part, std::size_t keptTokens = SIZE_MAX) const;

    // The memory the text and its table of group closes take.
    std::size_t keptBytes() const;

private:
    Text text_;
    GroupCloses closes_;
    // A part's characters outside its groups are walked again in every part
    // inside it that reaches as far (text that trails a group at each of
    // thousands of levels). Once the walks of a text's parts add up to several
    // times its length, the jumps are laid out for it, and from then on a
    // walk costs the tokens it finds.
    mutable std::unique_ptr<const TokenJumps> jumps_;
    mutable std::size_t walked_ = 0;
};

// The line (counted from 1) on which each statement of splitStatements(text)
// starts, one for each.
std::vector<std::size_t> statementStartLines(const std::string& text);

// What a text leaves open at its end, by the splitter's rules: at most one
// kind is open at a time (a quote opens only outside everything, a brace
// counts only outside parentheses, a parenthesis only outside braces), and a
// closer with nothing open is an ordinary character.
struct OpenText {
    char opener;          // '"', '\'', '(' or '{'
    int count;            // how many of that kind are open (1 for a quote)
    std::size_t offset;   // where the outermost of them stands in the text
    std::size_t line;     // its line and column, counted from 1
    std::size_t column;
};
// Nothing when every quote, parenthesis and brace the text opens is closed.
// Unlike splitStatements it never throws, so it tells whether a statement
// typed so far is complete.
std::optional<OpenText> findOpenText(const std::string& text);

// One line naming what is open and where, with the line it opened on, e.g.
// `the brace { opened at column 13 is not closed: compare (1) {`.
std::string describeOpenText(const std::string& text, const OpenText& open);

// Why a group closed elsewhere than its writer meant, when that left the text
// open: inside braces and parentheses quotes are ordinary, so a bracket of
// the group's own kind written between quotes still opens or closes one.
// The group looked at is the open one, or else the nearest group before it
// that holds such a bracket. One line naming that bracket, the quotes around
// it and what it did; empty when no quoted bracket is to blame.
std::string explainOpenText(const std::string& text, const OpenText& open);

} // namespace tova
