/*
 * Shows the value of a line typed at the prompt, as a calculator does. valueOfTypedLine handles
 * two cases: a text that is exactly one `$` token is called directly, and anything else is
 * evaluated as a single parenthesized expression against the prompt run's bindings. shownValue
 * turns the result into text and puts strings in quotes. showValueOfTypedLine joins the two and
 * writes the result on a line of its own.
 */
#include "main/show_value.h"

#include <iostream>

#include "code/code.h"
#include "run/call.h"
#include "run/expression.h"
#include "run/trace.h"
#include "terminal/line_editor.h"
#include "value/convert.h"

namespace tova {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The one token of the text when it is a call, else empty.
std::string loneCall(const std::string& text) {
    // Tokens are counted across every statement of the text, so a second non-empty token anywhere,
    // even in a later statement, means the text is no lone call. For example, `$f$(1)` gives that
    // token, while `$f$(1) x` gives empty.
    const StatementList statements = splitStatements(text);
    std::string call;
    for (const Statement& statement : statements)
        for (const std::string& token : statement) {
            if (token.empty()) continue;
            if (!call.empty()) return {};
            call = token;
        }
    return call.starts_with('$') ? call : std::string();
}

} // namespace

std::optional<std::string> shownValue(const Value& value) {
    if (value.type == Kind::Unspecified) return std::nullopt;
    if (value.type != Kind::String) return toText(value);
    const std::string text = toText(value);
    // The quote that lets the text be typed back as it stands.
    const char quote = text.find('"') != std::string::npos && text.find('\'') == std::string::npos ? '\'' : '"';
    // For example, the text `say "hi"` comes back as `'say "hi"'`. A text holding both quote
    // kinds, or neither, takes double quotes.
    return quote + text + quote;
}

bool endsWithValue(const Value& function) {
    const std::string text = toText(function);
    for (std::size_t at = text.find("end"); at != std::string::npos; at = text.find("end", at + 1)) {
        // An `end` counts only at the text's start or after a blank or `{`, so the `end` inside
        // `legend` is passed over.
        if (at > 0 && !isBlank(text[at - 1]) && text[at - 1] != '{') continue;
        std::size_t next = at + 3;
        // It must then be followed by a space or tab and, after those, by something other than a
        // line end or `}`. So `end x` counts, while `end }` and a bare `end` at the end of a line
        // do not.
        if (next >= text.size() || (text[next] != ' ' && text[next] != '\t')) continue;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        if (next < text.size() && text[next] != '\n' && text[next] != '\r' && text[next] != '}') return true;
    }
    return false;
}

std::optional<Value> valueOfTypedLine(Run& run, const std::string& text) {
    const Ref<const BlockCode> code = compileBlock(splitStatements(text));
    try {
        const std::string token = loneCall(text);
        // The `(...)` wrapping makes the whole text be read as one expression.
        if (token.empty()) return evaluateExpression('(' + text + ')', run.view(), true);
        const OperandCode operand = operandCode(token);
        const CallCode& call = operandCall(operand);
        // The call is resolved before its `builtin` field is read.
        if (!call.resolved) resolveCall(call);
        if (call.builtin == nullptr) {
            const ValueRef* function = run.view().find(call.name);
            // A bound function whose text has no `end` with a value still runs for its effects,
            // but gives nothing to show.
            if (function != nullptr && *function && (*function)->type == Kind::Func && !endsWithValue(**function)) {
                callFunction(call, run.view());
                return std::nullopt;
            }
        }
        return callFunction(call, run.view());
    } catch (...) {
        // The block compiled above serves only here: its first statement is noted as the failing
        // place before the failure propagates. A text that fails to compile throws before the try
        // and is not noted.
        if (!code->statements.empty()) noteFailingStatement(code->statements.front(), run);
        throw;
    }
}

void showValueOfTypedLine(Run& run, const std::string& text) {
    const std::optional<Value> value = valueOfTypedLine(run, text);
    if (!value) return;
    const std::optional<std::string> shown = shownValue(*value);
    if (!shown) return;
    // A fresh line is started when earlier output left the cursor mid-line.
    if (!cursorAtLineStart()) std::cout << '\n';
    std::cout << *shown << '\n' << std::flush;
}

} // namespace tova
