#include "code/code.h"

#include "code/call_token.h"
#include "code/memo.h"
#include "value/convert.h"

namespace tova {

namespace {

template <typename Code, typename Make>
const Code& fill(Ref<const Code>& slot, Make&& make) {
    if (!slot) slot = make();
    return *slot;
}

} // namespace

OperandCode operandCode(const std::string& token) {
    OperandCode operand;
    operand.token = token;
    operand.hash = Scope::nameHash(token);
    operand.plainName = Scope::startsLikeName(token);
    switch (token.empty() ? '\0' : token.front()) {
    case '$': operand.form = OperandCode::Form::Call; break;
    case '(': operand.form = OperandCode::Form::Group; break;
    case '{': operand.form = OperandCode::Form::Block; break;
    default: operand.form = OperandCode::Form::Literal; break;
    }
    return operand;
}

namespace {

// An expression's tokens are those of its first statement, once an opening
// parenthesis and the last character are dropped.
ExpressionCode compileExpression(const std::string& text) {
    ExpressionCode code;
    code.text = text;
    const bool grouped = !text.empty() && text.front() == '(';
    const StatementList statements = splitStatements(grouped ? text.substr(1, text.size() - 2) : text);
    code.integerCandidate = true;
    code.tokens.reserve(statements.front().size());
    for (const std::string& token : statements.front()) {
        code.tokens.push_back({operandCode(token), operatorFor(token), token == "not"});
        const OperandCode& operand = code.tokens.back().operand;
        if (operand.form == OperandCode::Form::Call || operand.form == OperandCode::Form::Block ||
            (!token.empty() && (token.front() == '"' || token.front() == '\'')))
            code.integerCandidate = false;
    }
    if (!code.tokens.empty() && !code.tokens.front().isNot) {
        if (code.tokens.size() == 1) code.shape = ExpressionCode::Shape::Operand;
        if (code.tokens.size() == 3) code.shape = ExpressionCode::Shape::Operation;
    }
    return code;
}

StatementCode compileStatement(Statement source) {
    StatementCode statement;
    statement.operands.reserve(source.size());
    for (const std::string& token : source)
        if (!token.empty()) statement.operands.push_back(token);
    statement.source = std::move(source);
    statement.keyword = statement.operands.empty() ? Keyword::None : keywordFor(statement.operands.front());
    if (statement.keyword != Keyword::None) statement.operands.erase(statement.operands.begin());
    statement.isCall = statement.keyword == Keyword::None && !statement.operands.empty() &&
                       statement.operands.front().front() == '$';
    statement.operandHashes.reserve(statement.operands.size());
    for (const std::string& operand : statement.operands) statement.operandHashes.push_back(Scope::nameHash(operand));
    if (statement.keyword == Keyword::None && statement.operands.size() > 1 && statement.operands[1].size() > 1)
        statement.compound = operatorFor(statement.operands[1].substr(0, 1));
    statement.expressions.resize(statement.operands.size());
    statement.blocks.resize(statement.operands.size());
    return statement;
}

BlockCode compileStatements(StatementList statements) {
    BlockCode code;
    code.statements.reserve(statements.size());
    for (Statement& statement : statements) {
        StatementCode compiled = compileStatement(std::move(statement));
        // Empty statements (blank lines) do nothing; they are left out.
        if (!compiled.operands.empty() || compiled.keyword != Keyword::None)
            code.statements.push_back(std::move(compiled));
    }
    return code;
}

CallCode compileCall(const std::string& token) {
    CallToken read = readCallToken(token);
    CallCode call;
    call.name = std::move(read.name);
    call.nameHash = Scope::nameHash(call.name);
    call.arguments = std::move(read.arguments);
    call.argumentCode.resize(call.arguments.size());
    return call;
}

} // namespace

namespace {

// The bytes a string keeps beyond itself (none while they fit inside it).
std::size_t heapBytes(const std::string& text) {
    static const std::size_t inside = std::string().capacity();
    return text.capacity() > inside ? text.capacity() + 1 : 0;
}

std::size_t tokensSize(const std::vector<std::string>& tokens) {
    std::size_t size = tokens.capacity() * sizeof(std::string);
    for (const std::string& token : tokens) size += heapBytes(token);
    return size;
}

// What a part filled on first use adds: a literal Value, or a lookup.
constexpr std::size_t filledLater = sizeof(Value) + 16;

} // namespace

std::size_t ExpressionCode::keptSize() const {
    std::size_t size = sizeof(*this) + heapBytes(text) + tokens.capacity() * sizeof(ExpressionToken);
    for (const ExpressionToken& token : tokens) size += heapBytes(token.operand.token) + filledLater;
    return size;
}

std::size_t CallCode::keptSize() const {
    return sizeof(*this) + heapBytes(name) + tokensSize(arguments) +
           argumentCode.capacity() * sizeof(Ref<const ExpressionCode>);
}

std::size_t BlockCode::keptSize() const {
    std::size_t size = sizeof(*this) + statements.capacity() * sizeof(StatementCode);
    for (const StatementCode& statement : statements) {
        size += tokensSize(statement.source) + tokensSize(statement.operands) +
                statement.operandHashes.capacity() * sizeof(std::size_t) +
                statement.expressions.capacity() * sizeof(Ref<const ExpressionCode>) +
                statement.blocks.capacity() * sizeof(Ref<const BlockCode>);
    }
    return size;
}

std::string innerText(const std::string& token) {
    if (token.size() < 2) return {};
    return token.substr(1, token.size() - 2);
}

namespace {

// The bodies of the functions called last, found by where their text's bytes
// live: a function Value and its copies share them, so a function called
// again and again finds its body without reading its text.
struct RecentBody {
    Text text;
    Ref<const BlockCode> body;
};

// The texts cut lately, by what they were cut as: the cache of the rule that
// the same text always splits the same way. Process-wide, like the code it
// holds, which any run may share.
struct CodeCache {
    TextMemo<ExpressionCode> expressions;
    TextMemo<BlockCode> blocks;
    TextMemo<CallCode> calls;
    TextMemo<BlockCode> functionBodies;
    static constexpr std::size_t recentBodyCount = 64;
    RecentBody recentBodies[recentBodyCount];

    RecentBody& recentBodySlot(const Text& text) {
        return recentBodies[(reinterpret_cast<std::uintptr_t>(text.bytesAddress()) >> 4) % recentBodyCount];
    }
};
CodeCache codeCache;

} // namespace

Ref<const ExpressionCode> expressionCode(const std::string& text) {
    return codeCache.expressions.get(text, compileExpression);
}

Ref<const BlockCode> blockCode(const std::string& text) {
    return codeCache.blocks.get(text, [](const std::string& source) { return compileStatements(splitStatements(source)); });
}

Ref<const BlockCode> functionBodyCode(const Text& functionText) {
    RecentBody& recent = codeCache.recentBodySlot(functionText);
    if (recent.text.sharesBytesWith(functionText)) return recent.body;
    Ref<const BlockCode> body = codeCache.functionBodies.get(functionText.view(), [](const std::string& source) {
        return compileStatements(splitStatements(innerText(source)));
    });
    recent = {functionText, body};
    return body;
}

Ref<const BlockCode> keptFunctionBodyCode(const Text& functionText) {
    RecentBody& recent = codeCache.recentBodySlot(functionText);
    if (recent.text.sharesBytesWith(functionText)) return recent.body;
    Ref<const BlockCode> body = codeCache.functionBodies.find(functionText.view());
    if (body) recent = {functionText, body};
    return body;
}

Ref<const CallCode> callCode(const std::string& token) { return codeCache.calls.get(token, compileCall); }

Ref<const BlockCode> compileBlock(const StatementList& statements) {
    return Ref<const BlockCode>::make(compileStatements(statements));
}

const CallCode& fillOperandCall(const OperandCode& operand) {
    return fill(operand.call, [&] { return callCode(operand.token); });
}

const ExpressionCode& fillOperandGroup(const OperandCode& operand) {
    return fill(operand.group, [&] { return expressionCode(operand.token); });
}

const BlockCode& fillOperandBlock(const OperandCode& operand) {
    return fill(operand.block, [&] { return blockCode(innerText(operand.token)); });
}

// Quoted text, or a number: with a "." a single-precision float, else a
// 32-bit integer. A reading that fails is not kept, so it fails again each time.
const Value& fillOperandLiteral(const OperandCode& operand) {
    return fill(operand.literal, [&] {
        const std::string& token = operand.token;
        if (!token.empty() && (token.front() == '"' || token.front() == '\''))
            return Ref<const Value>::make(makeString(innerText(token)));
        return Ref<const Value>::make(readNumber(token));
    });
}

const ExpressionCode& fillArgumentCode(const CallCode& call, std::size_t i) {
    return fill(call.argumentCode[i], [&] { return expressionCode(call.arguments[i]); });
}

const ExpressionCode& fillStatementExpression(const StatementCode& statement, std::size_t i) {
    return fill(statement.expressions[i], [&] { return expressionCode(statement.operands[i]); });
}

const BlockCode& fillStatementBlock(const StatementCode& statement, std::size_t i) {
    return fill(statement.blocks[i], [&] { return blockCode(innerText(statement.operands[i])); });
}

const CallCode& fillStatementCall(const StatementCode& statement) {
    return fill(statement.call, [&] { return callCode(statement.operands.front()); });
}

} // namespace tova
