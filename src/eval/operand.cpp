// One operand token to a Value.
#include "eval/call.h"
#include "eval/evaluate.h"
#include "exec/execute.h"

namespace tova {

Value evaluateOperand(const std::string& token, const Scope& scope, bool runBlocks) {
    return evaluateOperand(operandCode(token), scope, runBlocks);
}

Value evaluateOperand(const OperandCode& operand, const Scope& scope, bool runBlocks) {
    // A variable's name wins over every other reading of the token.
    if (const Value* variable = findVariable(operand, scope)) return *variable;
    return evaluateOperandForm(operand, scope, runBlocks);
}

Value evaluateOperandForm(const OperandCode& operand, const Scope& scope, bool runBlocks) {
    switch (operand.form) {
    case OperandCode::Form::Call: return callFunction(operandCall(operand), scope);
    case OperandCode::Form::Group: return evaluateExpression(operandGroup(operand), scope, true);
    case OperandCode::Form::Block: {
        if (!runBlocks) return makeFunc(operand.token);
        // What the block binds anew ends with it.
        return runInPrivateScope(operandBlock(operand), scope).result();
    }
    case OperandCode::Form::Literal: break;
    }
    return operandLiteral(operand);
}

} // namespace tova
