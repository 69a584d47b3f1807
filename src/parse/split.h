// The one parser: cuts source text into statements and statements into tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/exit.h"

namespace tova {

using Statement = std::vector<std::string>;
using StatementList = std::vector<Statement>;

// Statements end at line feeds and tokens at blanks, except inside quotes,
// braces or parentheses. Text left open at its end throws ProgramExit{51}.
// A non-zero `debug` traces every character on standard output.
StatementList splitStatements(const std::string& text, int debug = 0);

// A statement whose tokens are views into a SourceText.
using StatementView = std::vector<std::string_view>;

// A text that is cut again and again, part by part: code is cut into
// statements, and each statement's groups and blocks are cut again when they
// first run, down to the innermost. Where each quote, brace and parenthesis
// closes is found once for the whole text, so cutting a part costs only the
// characters of that part that lie outside its groups, however deeply they
// nest, and the tokens are views into the text rather than copies of it.
class SourceText {
public:
    explicit SourceText(std::string text);
    SourceText(const SourceText&) = delete;
    SourceText& operator=(const SourceText&) = delete;

    const std::string& text() const { return text_; }
    // One statement of a part: the text it spans and its tokens, all of them
    // or the first few that are not empty.
    struct Cut {
        std::string_view text;
        StatementView tokens;
    };
    // The statements of `part`, a view into text(), exactly as
    // splitStatements(std::string(part)) cuts them; ProgramExit{51} when a
    // quote or bracket opened in the part does not close within it. With
    // `keptTokens`, each statement keeps only its first so many tokens that
    // are not empty, for code that ignores the tokens after them.
    std::vector<Cut> split(std::string_view part, std::size_t keptTokens = SIZE_MAX) const;

private:
    std::string text_;
    // For a character that opens a group at depth 0, where the group closes:
    // a quote at the next quote of its kind; a brace or a parenthesis where
    // the braces (or the parentheses) after it balance, every other character
    // being ordinary inside it. noClose where it never closes.
    std::vector<std::uint32_t> closes_;
};

} // namespace tova
