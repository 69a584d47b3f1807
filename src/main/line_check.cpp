/*
 * Decides whether a line typed at the prompt runs as typed, has its value shown, or is answered
 * with a hint instead of running. checkTypedLine splits the text into statements, drops empty
 * tokens and statements, and passes each statement in order to checkStatement. checkStatement
 * gives keyword lines a narrow `also` check, sends `$` calls to checkCall and everything else to
 * checkWord. checkWord uses the foreign-word table, the word(...) form, nearKeyword and whether
 * the first token is a number, quote or bracket, and falls back to checkOperator for lines whose
 * operator does not assign. The caller's IsVariable is the only outside state: a bound name turns
 * off the foreign-word, call and keyword hints.
 */
#include "main/line_check.h"

#include <array>
#include <vector>

#include "code/builtin.h"
#include "code/keywords.h"
#include "parse/split.h"
#include "run/report.h"
#include "value/scope.h"

namespace tova {

namespace {

using Tokens = std::vector<std::string>;

// Only these five count as assignments; any other second token, such as "==" or ":=", leaves
// `assigns` false in checkWord.
bool isAssignmentOperator(std::string_view word) {
    return word == "=" || word == "+=" || word == "-=" || word == "*=" || word == "/=";
}

// A token the number reading takes: a digit first, or a sign or a point before one.
bool readsAsNumber(std::string_view token) {
    std::size_t at = 0;
    // At most one sign and then one point may come before the digit: "-.5" and "+3" read as
    // numbers, "--5" and ".-5" do not, and an empty token never does.
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    if (at < token.size() && token[at] == '.') ++at;
    return at < token.size() && token[at] >= '0' && token[at] <= '9';
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// The first words of other languages that a newcomer types, with the TOVA form.
struct ForeignWord {
    std::string_view word;
    std::string_view form;
};
// Matched exactly and case-sensitively by foreignWord; each word is listed once, while several
// words share one form text.
constexpr std::array foreignWords{
    ForeignWord{"if", "compare (condition) { block } runs the block once when the condition holds"},
    ForeignWord{"elif", "compare (condition) { block } runs the block once when the condition holds"},
    ForeignWord{"elseif", "compare (condition) { block } runs the block once when the condition holds"},
    ForeignWord{"else", "compare (not condition) { block } runs the block when the condition does not hold"},
    ForeignWord{"switch", "compare (condition) { block }, once for each case"},
    ForeignWord{"while", "until (condition) { block } repeats the block while the condition holds"},
    ForeignWord{"for", "each (list) { block } runs the block for every item, bound to element"},
    ForeignWord{"foreach", "each (list) { block } runs the block for every item, bound to element"},
    ForeignWord{"def", "a function is a block in a variable: name = { ... end value }, called as $name$(arguments)"},
    ForeignWord{"function", "a function is a block in a variable: name = { ... end value }, called as $name$(arguments)"},
    ForeignWord{"func", "a function is a block in a variable: name = { ... end value }, called as $name$(arguments)"},
    ForeignWord{"fn", "a function is a block in a variable: name = { ... end value }, called as $name$(arguments)"},
    ForeignWord{"proc", "a function is a block in a variable: name = { ... end value }, called as $name$(arguments)"},
    ForeignWord{"return", "end value leaves the function with its value"},
    ForeignWord{"let", "a variable is made by assigning it: name = value"},
    ForeignWord{"var", "a variable is made by assigning it: name = value"},
    ForeignWord{"const", "a variable is made by assigning it: name = value"},
    ForeignWord{"local", "a variable is made by assigning it: name = value"},
    ForeignWord{"set", "a variable is made by assigning it: name = value"},
    ForeignWord{"print", "a builtin is called as $print$(value)"},
    ForeignWord{"echo", "a builtin is called as $print$(value)"},
    ForeignWord{"puts", "a builtin is called as $print$(value)"},
    ForeignWord{"printf", "a builtin is called as $print$(value)"},
    ForeignWord{"import", "a module is loaded with also \"name\""},
    ForeignWord{"require", "a module is loaded with also \"name\""},
    ForeignWord{"source", "a module is loaded with also \"name\""},
    ForeignWord{"exit", "type exit alone on the line to leave tova (or press Ctrl-D)"},
    ForeignWord{"quit", "type quit alone on the line to leave tova (or press Ctrl-D)"},
    ForeignWord{"help", "type help alone for the page, or help NAME about one builtin, keyword or function"},
};

// Linear scan of the table; nullptr when the word is not in it.
const ForeignWord* foreignWord(std::string_view word) {
    for (const ForeignWord& entry : foreignWords)
        if (entry.word == word) return &entry;
    return nullptr;
}

// Joins the tokens from index `from` onwards with single blanks; a `from` at or past the end gives
// empty text.
std::string joined(const Tokens& tokens, std::size_t from = 0) {
    std::string text;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += tokens[i];
    }
    return text;
}

std::string quotedLine(const Tokens& tokens) { return '`' + joined(tokens) + '`'; }

LineCheck hint(std::string text) { return {LineCheck::Verdict::Hint, std::move(text)}; }
// A default LineCheck, whose verdict is Run and whose hint is empty.
LineCheck run() { return {}; }
LineCheck show() { return {LineCheck::Verdict::Show, {}}; }

// `word(...)`: a name written straight before a parenthesis, as other
// languages call; the name, else empty.
std::string_view calledName(std::string_view token) {
    const std::size_t open = token.find('(');
    // No parenthesis, or one at position 0, means there is no call form; startsLikeName also has
    // to accept the token's start. Example: "print(x)" gives "print", "math.sqrt(2)" keeps its
    // point, and "a-b(c)" gives empty because of the '-'.
    if (open == 0 || open == std::string_view::npos || !Scope::startsLikeName(token)) return {};
    const std::string_view name = token.substr(0, open);
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return {};
    return name;
}

// A call statement written in a form that calls nothing or drops its arguments.
LineCheck checkCall(const Tokens& tokens) {
    // The caller only sends tokens that start with '$'.
    const std::string& call = tokens[0];
    // The search starts at 1, past the leading '$', to find the closing one.
    const std::size_t second = call.find('$', 1);
    const std::size_t open = call.find('(');
    // A parenthesis before any second '$' puts the arguments inside the name part: "$print(1)"
    // gets name "print" and the hint $print$(1).
    if (open != std::string::npos && (second == std::string::npos || second > open)) {
        const std::string name = call.substr(1, open - 1);
        return hint('`' + call + "` calls nothing: with arguments, a call is written $" + name + '$' +
                    call.substr(open));
    }
    // A token that ends at its second '$', followed by a token that opens with '(': "$print$ (1)"
    // is hinted as $print$(1). front() is safe because empty tokens were dropped.
    if (tokens.size() > 1 && second == call.size() - 1 && tokens[1].front() == '(') {
        const std::string name = call.substr(1, second - 1);
        return hint('`' + call + ' ' + tokens[1] + "` leaves its arguments behind: write them right after the " +
                    "second $, without a blank: $" + name + '$' + tokens[1]);
    }
    // A lone call is shown; a call with more tokens after it runs as typed.
    return tokens.size() == 1 ? show() : run();
}

// What an assignment that is no assignment would do, and what was meant.
LineCheck checkOperator(const Tokens& tokens) {
    const std::string& target = tokens[0];
    const std::string& op = tokens[1];
    // checkWord reaches this function only with three or more tokens, so the value is the third
    // token; anything after it appears only in the quoted line.
    const std::string value = tokens.size() > 2 ? tokens[2] : std::string();
    const std::string line = quotedLine(tokens);
    const std::string toSee = "to see a value type (" + joined(tokens) + ')';
    // A one-character operator that does not assign, e.g. "x < 3": the hint says x would be bound
    // to 3 and offers (x < 3).
    if (op.size() == 1) return hint(line + " would bind the name " + target + " to " + value + "; " + toSee);
    const char first = op.front();
    // An arithmetic first character, e.g. "n -- 1": the hint says n would become n - 1 and
    // suggests n -= 1.
    if (first == '+' || first == '-' || first == '*' || first == '/')
        return hint(line + " would bind the name " + target + " to " + target + ' ' + first + ' ' + value +
                    " (only the first character of " + op + " counts); write " + target + ' ' + first + "= " + value);
    // Other operators: a comparison such as "x == 3" gets the parenthesised form, and anything
    // else, such as "x := 3", gets x = 3.
    const bool compares = op == "==" || op == "!=" || op == "<=" || op == ">=";
    return hint(line + " would leave " + target + " unspecified (" + op + " does not assign); " +
                (compares ? toSee : "to assign write " + target + " = " + value));
}

LineCheck checkWord(const Tokens& tokens, const IsVariable& isVariable) {
    const std::string& first = tokens[0];
    const bool assigns = tokens.size() > 1 && isAssignmentOperator(tokens[1]);
    // These hints apply only to a first token that neither starts an assignment nor names a bound
    // variable, so a user variable named "print" or "if" passes untouched.
    if (!assigns && !isVariable(first)) {
        if (const ForeignWord* foreign = foreignWord(first))
            return hint('`' + first + "` is no TOVA word: " + std::string(foreign->form));
        // A foreign word written as a call gets its TOVA form only when nothing callable has that
        // name; otherwise the hint shows the $name$(...) form.
        if (const std::string_view name = calledName(first); !name.empty()) {
            const std::string called(name);
            const bool callable = findBuiltin(called) != nullptr || isVariable(called);
            if (const ForeignWord* foreign = foreignWord(name); foreign != nullptr && !callable)
                return hint('`' + first + "` is no TOVA call: " + std::string(foreign->form));
            const std::string arguments = first.substr(name.size());
            return hint('`' + first + "` calls nothing: a call is written $" + called + '$' + arguments);
        }
        // Typos of keywords, e.g. "eachh", get the nearest keyword and its usage line.
        if (const std::string keyword = nearKeyword(first); !keyword.empty()) {
            const std::string usage(keywordEntry(keywordFor(keyword)).usage);
            return hint('`' + first + "` is no keyword; did you mean " + keyword + "? " + usage);
        }
        // "?" reaches this point only when it is not a variable and no keyword is near it.
        if (first == "?") return hint("type help for the page, or help NAME about one builtin, keyword or function");
    }
    if (tokens.size() == 1) return show();
    // Without a value the statement is reported when it runs.
    if (tokens.size() == 2 && !isQuote(first.front()) && first.front() != '(' && first.front() != '{') return run();
    // A number first: without an assignment it is an operator slip; with one, e.g. "3 = x", the
    // hint says a name starts with a letter.
    if (readsAsNumber(first)) {
        if (!assigns) return checkOperator(tokens);
        return hint(quotedLine(tokens) + " would bind the name " + first + ", and " + first +
                    " would then stand for that value wherever it is read; a name starts with a letter");
    }
    // A quoted value such as "'a' + 'b'" is shown; "'a' = 1" is hinted.
    if (isQuote(first.front())) {
        if (!assigns) return show();
        return hint(quotedLine(tokens) + " would bind the name " + first +
                    ", quotes and all; a name is written without quotes");
    }
    // A bracketed first token is shown as an expression, but runs when it assigns, and the run
    // reports any problem.
    if (first.front() == '(' || first.front() == '{') return assigns ? run() : show();
    if (!assigns) return checkOperator(tokens);
    // "x = a + b" would bind x to a only; the hint offers x = (a + b).
    if (tokens.size() > 3)
        return hint(quotedLine(tokens) + " would bind " + first + " to " + tokens[2] + " and leave out " +
                    joined(tokens, 3) + ": the value is one operand; to bind the whole, type " + first + ' ' +
                    tokens[1] + " (" + joined(tokens, 2) + ')');
    // Exactly three tokens with an assigning operator, such as "x = 5" or "x += 1", run as typed.
    return run();
}

LineCheck checkStatement(const Tokens& tokens, const IsVariable& isVariable) {
    const std::string& first = tokens[0];
    // Keyword statements run, except `also NAME` where NAME looks like a name but is no variable:
    // "also math" is told to quote the module name.
    if (isKeyword(first)) {
        if (first == "also" && tokens.size() > 1 && Scope::startsLikeName(tokens[1]) && !isVariable(tokens[1]))
            return hint("`also " + tokens[1] + "` reads " + tokens[1] +
                        " as a variable or a number; a module is named in quotes: also \"" + tokens[1] + '"');
        return run();
    }
    if (first.front() == '$') return checkCall(tokens);
    return checkWord(tokens, isVariable);
}

// Levenshtein distance kept in two rows; after each swap `previous` holds the latest row, so its
// last cell is the result. Example: distance("ad", "and") is 1.
std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        previous.swap(current);
    }
    return previous[b.size()];
}

} // namespace

std::string nearKeyword(std::string_view word) {
    // Empty words and exact keywords have no near keyword.
    if (word.empty() || isKeyword(word)) return {};
    // A two-letter word has many neighbours: only a keyword one letter longer
    // that it is a part of ("ad", "en") counts as meant.
    if (word.size() < 3) {
        // Only one inserted letter counts here: "ad" matches "and" because the lengths are 2 and 3
        // and the distance is 1.
        for (const std::string& keyword : keywordList())
            if (keyword.size() == word.size() + 1 && distance(word, keyword) == 1) return keyword;
        return {};
    }
    // From three letters on, nearestName decides, with its own threshold.
    return nearestName(std::string(word), keywordList());
}

LineCheck checkTypedLine(const std::string& text, const IsVariable& isVariable) {
    StatementList statements;
    try {
        statements = splitStatements(text);
    } catch (const UnbalancedText&) {
        // Unclosed quotes or brackets are not judged here.
        return run();  // the run reports what is open
    }
    std::vector<Tokens> kept;
    for (Statement& statement : statements) {
        Tokens tokens;
        // Dropping empty tokens makes the later front() calls safe.
        for (std::string& token : statement)
            if (!token.empty()) tokens.push_back(std::move(token));
        if (!tokens.empty()) kept.push_back(std::move(tokens));
    }
    if (kept.empty()) return run();
    // Statements are checked in order and the first hint wins. A single statement returns its own
    // verdict, Show included; with several statements Show is never given, so they run.
    for (const Tokens& tokens : kept) {
        const LineCheck check = checkStatement(tokens, isVariable);
        if (check.verdict == LineCheck::Verdict::Hint) return check;
        if (kept.size() == 1) return check;
    }
    return run();
}

} // namespace tova
