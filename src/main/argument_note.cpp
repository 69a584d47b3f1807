/*
 * Finds calls that pass a user function more arguments than it reads, so the prompt can warn about
 * them. extraArgumentNotes starts noteCalls, which splits the text into statements and recurses
 * into groups and call arguments; for each call of a non-builtin function bound in the Scope it
 * compares the count of non-empty arguments with argumentsRead and adds one note when there are
 * more.
 */
#include "main/argument_note.h"

#include "code/builtin.h"
#include "code/call_token.h"
#include "code/code.h"
#include "parse/split.h"
#include "value/convert.h"

namespace tova {

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string plural(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// Walks the tokens of a text: the calls in it and the groups and arguments
// they hold, not the blocks, which run later and perhaps elsewhere.
void noteCalls(const std::string& text, const Scope& scope, std::vector<std::string>& notes, int depth) {
    // Deeper than 20 levels or longer than 100000 characters, the text is passed over without
    // notes.
    if (depth > 20 || text.size() > 100000) return;
    StatementList statements;
    try {
        statements = splitStatements(text);
    } catch (const UnbalancedText&) {
        return;
    }
    for (const Statement& statement : statements)
        for (const std::string& token : statement) {
            if (token.empty()) continue;
            if (token.front() == '(') {
                noteCalls(std::string(innerView(token)), scope, notes, depth + 1);
                continue;
            }
            if (token.front() != '$') continue;
            CallToken call;
            try {
                call = readCallToken(token);
            } catch (...) {
                continue;
            }
            for (const std::string& argument : call.arguments) noteCalls(argument, scope, notes, depth + 1);
            if (findBuiltin(call.name) != nullptr) continue;
            const ValueRef* bound = scope.find(call.name);
            // Only a name bound to a Func counts; unbound names, null references and other kinds
            // are skipped.
            if (bound == nullptr || !*bound || (*bound)->type != Kind::Func) continue;
            std::size_t given = 0;
            // Empty arguments are not counted.
            for (const std::string& argument : call.arguments) given += argument.empty() ? 0 : 1;
            const std::size_t read = argumentsRead(**bound);
            if (given <= read) continue;
            const std::size_t extra = given - read;
            notes.push_back(call.name + " reads " + plural(read) + " and is given " + std::to_string(given) +
                            "; the last " +
                            (extra == 1 ? std::string("one is") : std::to_string(extra) + " are") + " not used");
        }
}

} // namespace

std::size_t argumentsRead(const Value& function) {
    if (!function.argNames.empty()) return function.argNames.size();
    const std::string text = toText(function);
    std::size_t read = 0;
    // E.g. "end (arg0 + arg2)": arg0 gives 1 and arg2 gives 3, so 3 are read; "myarg1" and "arg1x"
    // are not counted, and at most six digits are taken, which keeps stoul in range.
    for (std::size_t at = text.find("arg"); at != std::string::npos; at = text.find("arg", at + 1)) {
        if (at > 0 && isNameCharacter(text[at - 1])) continue;
        std::size_t end = at + 3;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == at + 3 || end - at > 9 || (end < text.size() && isNameCharacter(text[end]))) continue;
        read = std::max<std::size_t>(read, std::stoul(text.substr(at + 3, end - at - 3)) + 1);
    }
    return read;
}

std::vector<std::string> extraArgumentNotes(const std::string& text, const Scope& scope) {
    std::vector<std::string> notes;
    noteCalls(text, scope, notes, 0);
    return notes;
}

} // namespace tova
