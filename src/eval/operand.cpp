// One operand token to a Value.
#include "eval/call.h"
#include "eval/evaluate.h"
#include "exec/execute.h"
#include "value/convert.h"

namespace tova {

namespace {

// Drops the first and the last character, whatever they are.
std::string innerText(const std::string& token) {
    if (token.size() < 2) return {};
    return token.substr(1, token.size() - 2);
}

Value runBlock(const std::string& token, const Scope& scope) {
    // The block's write-back lands in a private copy: what it binds anew ends with it.
    Scope blockScope = scope;
    return executeText(innerText(token), &blockScope, nullptr).value;
}

Value numberLiteral(const std::string& token) {
    if (token.find('.') != std::string::npos) return makeFloat(readFloat(token));
    return makeInteger(readInteger(token));
}

} // namespace

Value evaluateOperand(const std::string& token, const Scope& scope, bool runBlocks) {
    if (const Value* variable = findBinding(scope, token)) return *variable;
    switch (token.empty() ? '\0' : token.front()) {
    case '$': return callFunction(token, scope);
    case '(': return evaluateExpression(token, scope, true);
    case '{': return runBlocks ? runBlock(token, scope) : makeFunc(token);
    case '"':
    case '\'': return makeString(innerText(token));
    default: return numberLiteral(token);
    }
}

} // namespace tova
