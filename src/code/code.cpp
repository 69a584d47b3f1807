#include "code/code.h"

#include <stdexcept>

#include "code/call_token.h"
#include "code/code_state.h"
#include "code/memo.h"
#include "support/failure.h"
#include "support/fast_paths.h"
#include "support/stack.h"
#include "value/convert.h"

namespace tova {

namespace {

template <typename Code, typename Make>
const Code& fill(Ref<const Code>& slot, Make&& make) {
    if (!slot) slot = make();
    return *slot;
}

[[noreturn]] void nestedTooDeeply() {
    const auto failure = failures::nestedTooDeeply(deepestNesting);
    prepareDeepThrow();
    throw failure;
}

// The depth of a part one level inside `depth`.
std::uint32_t nestedDepth(std::uint32_t depth) {
    if (depth >= deepestNesting) nestedTooDeeply();
    return depth + 1;
}

SourceRef sourceOf(std::string text) { return SourceRef::make(std::move(text)); }

} // namespace

OperandCode compileOperand(std::string_view token, const SourceRef& source, std::uint32_t depth) {
    OperandCode operand;
    operand.token = token;
    operand.plainName = Scope::startsLikeName(token);
    operand.hash = operand.plainName ? Scope::nameHash(token) : 0;
    switch (token.empty() ? '\0' : token.front()) {
    case '$': operand.form = OperandCode::Form::Call; break;
    case '(': operand.form = OperandCode::Form::Group; break;
    case '{': operand.form = OperandCode::Form::Block; break;
    default: operand.form = OperandCode::Form::Literal; break;
    }
    operand.depth = depth;
    operand.sourceText = source;
    return operand;
}

namespace {

// Whether an argument text can only read variables, none named like an
// argument entry: code runs only from a call (`$`) or a block (`{`), and the
// entries are named "arg" and a digit. (Quoted text that merely holds such
// characters is ruled out too, which costs it only the fast way.)
bool readsOnlyVariables(std::string_view text) {
    if (text.find_first_of("${") != std::string_view::npos) return false;
    for (std::size_t at = text.find("arg"); at != std::string_view::npos; at = text.find("arg", at + 1))
        if (at + 3 < text.size() && text[at + 3] >= '0' && text[at + 3] <= '9') return false;
    return true;
}

// Whether a call token may be a repeatable call (CallCode::repeatable): it
// names a builtin that computes only, has arguments, and nothing after the
// name runs code or names an argument entry. Read from the text alone,
// without cutting it.
bool mayBeRepeatableCall(std::string_view token) {
    const std::string_view rest = token.substr(1);
    const std::size_t nameEnd = rest.find('$');
    const BuiltinFn builtin = findBuiltin(rest.substr(0, nameEnd));
    if (builtin == nullptr || repeatableFrom(builtin) == 0) return false;
    return nameEnd != std::string_view::npos && readsOnlyVariables(rest.substr(nameEnd + 1));
}

// An expression's tokens are those of its first statement, once an opening
// parenthesis and the last character are dropped.
ExpressionCode compileExpression(std::string_view text, const SourceRef& source, std::uint32_t depth) {
    std::string_view inner = text;
    if (!inner.empty() && inner.front() == '(') inner = inner.substr(1, inner.size() - 1 - (inner.size() > 1));
    ExpressionCode code;
    code.text = text;
    code.sourceText = source;
    code.depth = depth;
    StatementView tokens = std::move(source->split(inner).front().tokens);
    code.integerCandidate = true;
    for (const std::string_view token : tokens) {
        const char first = token.empty() ? '\0' : token.front();
        if (first == '{' || first == '"' || first == '\'' || (first == '$' && !mayBeRepeatableCall(token)))
            code.integerCandidate = false;
    }
    if (tokens.size() > longestKeptExpression) {
        code.longTokens = std::move(tokens);
        return code;
    }
    code.tokens.reserve(tokens.size());
    for (const std::string_view token : tokens)
        code.tokens.push_back({compileOperand(token, source, depth), operatorFor(token), token == "not"});
    if (!code.tokens.empty() && !code.tokens.front().isNot) {
        if (code.tokens.size() == 1) code.shape = ExpressionCode::Shape::Operand;
        if (code.tokens.size() == 3) code.shape = ExpressionCode::Shape::Operation;
    }
    return code;
}

// A keyword and three operands: as many tokens as any statement uses.
constexpr std::size_t tokensUsed = 4;

// Whether the statement takes its operand `i` as a name: an assignment's
// target, a list statement's list (the first), the destination of `index` and
// `where` (the third). Only those are hashed: a hash reads the whole token,
// and any other operand may be a group or a block holding all the levels
// nested below it, which would make cutting nested text cost its length at
// every level.
bool takesNameAt(const StatementCode& statement, std::size_t i) {
    switch (statement.keyword) {
    case Keyword::None: return i == 0 && !statement.isCall && statement.targetIsName;
    case Keyword::Add:
    case Keyword::Remove:
    case Keyword::List: return i == 0;
    case Keyword::Where:
    case Keyword::Index: return i == 0 || i == 2;
    default: return false;
    }
}

StatementCode compileStatement(SourceText::Cut&& cut, const SourceRef& source, std::uint32_t depth) {
    StatementCode statement;
    statement.text = cut.text;
    statement.operands = std::move(cut.tokens);
    statement.keyword = statement.operands.empty() ? Keyword::None : keywordFor(statement.operands.front());
    if (statement.keyword != Keyword::None) statement.operands.erase(statement.operands.begin());
    else if (statement.operands.size() == tokensUsed) statement.operands.pop_back();
    statement.isCall = statement.keyword == Keyword::None && !statement.operands.empty() &&
                       statement.operands.front().front() == '$';
    if (statement.keyword == Keyword::None && !statement.isCall && statement.operands.size() > 1) {
        // An operator token longer than one character combines by its first character alone.
        statement.combines = statement.operands[1].size() > 1;
        if (statement.combines) statement.compound = operatorFor(statement.operands[1].substr(0, 1));
        statement.targetIsName = statement.operands[0].front() != '(';
    }
    for (const std::size_t i : {0, 2})
        if (i < statement.operands.size() && takesNameAt(statement, i))
            statement.operandHashes[i] = Scope::nameHash(statement.operands[i]);
    statement.depth = depth;
    statement.sourceText = source;
    statement.expressions.resize(statement.operands.size());
    statement.blocks.resize(statement.operands.size());
    return statement;
}

BlockCode compileStatements(std::string_view text, const SourceRef& source, std::uint32_t depth) {
    std::vector<SourceText::Cut> statements = source->split(text, tokensUsed);
    BlockCode code;
    code.statements.reserve(statements.size());
    for (SourceText::Cut& statement : statements) {
        // Empty statements (blank lines) do nothing; they are left out.
        if (!statement.tokens.empty()) code.statements.push_back(compileStatement(std::move(statement), source, depth));
    }
    return code;
}

CallCode compileCall(std::string_view token, const SourceRef& source, std::uint32_t depth) {
    const CallParts parts = cutCallToken(token);
    CallCode call;
    call.name = std::string(parts.name);
    call.nameHash = Scope::nameHash(call.name);
    call.sourceText = source;
    call.depth = depth;
    if (parts.argumentText) call.arguments = std::move(source->split(*parts.argumentText).front().tokens);
    call.argumentCode.resize(call.arguments.size());
    call.readsOnlyCallerVariables.reserve(call.arguments.size());
    for (const std::string_view argument : call.arguments)
        call.readsOnlyCallerVariables.push_back(readsOnlyVariables(argument));
    return call;
}

} // namespace

namespace {

// A source text and where its groups close. The code cut from it shares it;
// the code first cut from it, which the cache keeps, counts it.
std::size_t sourceSize(const SourceRef& source) { return source ? source->keptBytes() : 0; }

// What a part filled on first use adds: a literal Value, or a lookup.
constexpr std::size_t filledLater = sizeof(Value) + 16;

} // namespace

std::size_t ExpressionCode::keptSize() const {
    const std::size_t planNodes = tokens.empty() ? 0 : integerPlanNodes;
    return sizeof(*this) + sourceSize(sourceText) + tokens.capacity() * (sizeof(ExpressionToken) + filledLater) +
           longTokens.capacity() * sizeof(std::string_view) + planNodes * sizeof(IntegerNode);
}

std::size_t CallCode::keptSize() const {
    return sizeof(*this) + sourceSize(sourceText) + heapBytes(name) + arguments.capacity() * sizeof(std::string_view) +
           argumentCode.capacity() * sizeof(Ref<const ExpressionCode>) + readsOnlyCallerVariables.capacity();
}

std::size_t BlockCode::keptSize() const {
    std::size_t size = sizeof(*this) + statements.capacity() * sizeof(StatementCode);
    if (!statements.empty()) size += sourceSize(statements.front().sourceText);
    for (const StatementCode& statement : statements) {
        size += statement.operands.capacity() * sizeof(std::string_view) +
                statement.expressions.capacity() * sizeof(Ref<const ExpressionCode>) +
                statement.blocks.capacity() * sizeof(Ref<const BlockCode>);
    }
    return size;
}

std::string_view innerView(std::string_view token) {
    // Nothing lies between the ends of a shorter token: the empty text at its
    // end, a view into the same text still (code is cut from such views).
    if (token.size() < 2) return token.substr(token.size());
    return token.substr(1, token.size() - 2);
}

OperandCode operandCode(const std::string& token) {
    const SourceRef source = sourceOf(token);
    return compileOperand(source->text(), source, 0);
}

namespace {

CodeCache& codeCache() { return codeState().code; }

} // namespace

Ref<const ExpressionCode> expressionCode(const std::string& text) {
    return codeCache().expressions.get(text, [](const std::string& key) {
        const SourceRef source = sourceOf(key);
        return compileExpression(source->text(), source, 0);
    });
}

namespace {

BlockCode compileText(const std::string& text) {
    const SourceRef source = sourceOf(text);
    return compileStatements(source->text(), source, 0);
}

} // namespace

Ref<const BlockCode> blockCode(const std::string& text) { return codeCache().blocks.get(text, compileText); }

Ref<const BlockCode> execTextCode(const std::string& text) {
    return codeCache().blocks.getFromSecondUse(text, codeCache().seenExecTexts, compileText);
}

namespace {

BlockCode compileFunctionBody(const std::string& text) {
    const SourceRef source = sourceOf(text);
    return compileStatements(innerView(source->text()), source, 0);
}

} // namespace

Ref<const BlockCode> functionBodyCode(const Text& functionText) {
    if (!fastPaths()) return codeCache().functionBodies.get(functionText.view(), compileFunctionBody);
    RecentBody& recent = codeCache().recentBodySlot(functionText);
    if (recent.text.sharesBytesWith(functionText)) return recent.body;
    Ref<const BlockCode> body = codeCache().functionBodies.get(functionText.view(), compileFunctionBody);
    recent = {functionText, body};
    return body;
}

Ref<const BlockCode> keptFunctionBodyCode(const Text& functionText) {
    if (!fastPaths()) return codeCache().functionBodies.find(functionText.view());
    RecentBody& recent = codeCache().recentBodySlot(functionText);
    if (recent.text.sharesBytesWith(functionText)) return recent.body;
    Ref<const BlockCode> body = codeCache().functionBodies.find(functionText.view());
    if (body) recent = {functionText, body};
    return body;
}

Ref<const BlockCode> compileBlock(const StatementList& statements) {
    // Statements cut already are laid out as text again, their tokens between
    // blanks and the statements between line feeds, which cuts back into the
    // same tokens (but for empty ones, which no statement uses).
    std::string text;
    for (const Statement& statement : statements) {
        for (const std::string& token : statement) {
            text += token;
            text += ' ';
        }
        text += '\n';
    }
    const SourceRef source = sourceOf(std::move(text));
    return Ref<const BlockCode>::make(compileStatements(source->text(), source, 0));
}

const CallCode& fillOperandCall(const OperandCode& operand) {
    return fill(operand.call, [&] {
        return Ref<const CallCode>::make(compileCall(operand.token, operand.sourceText, nestedDepth(operand.depth)));
    });
}

const ExpressionCode& fillOperandGroup(const OperandCode& operand) {
    return fill(operand.group,
                [&] {
        return Ref<const ExpressionCode>::make(compileExpression(operand.token, operand.sourceText, nestedDepth(operand.depth)));
    });
}

const BlockCode& fillOperandBlock(const OperandCode& operand) {
    return fill(operand.block, [&] {
        return Ref<const BlockCode>::make(
            compileStatements(innerView(operand.token), operand.sourceText, nestedDepth(operand.depth)));
    });
}

// Quoted text, or a number: with a "." a single-precision float, else a
// 32-bit integer. A reading that fails is not kept, so it fails again each time.
const Value& fillOperandLiteral(const OperandCode& operand) {
    return fill(operand.literal, [&] {
        const std::string_view token = operand.token;
        if (!token.empty() && (token.front() == '"' || token.front() == '\''))
            return Ref<const Value>::make(makeString(std::string(innerView(token))));
        return Ref<const Value>::make(readNumber(std::string(token)));
    });
}

const ExpressionCode& fillArgumentCode(const CallCode& call, std::size_t i) {
    return fill(call.argumentCode[i], [&] {
        return Ref<const ExpressionCode>::make(compileExpression(call.arguments[i], call.sourceText, call.depth));
    });
}

const ExpressionCode& fillStatementExpression(const StatementCode& statement, std::size_t i) {
    return fill(statement.expressions[i],
                [&] {
        return Ref<const ExpressionCode>::make(
            compileExpression(statement.operands[i], statement.sourceText, statement.depth));
    });
}

const BlockCode& fillStatementBlock(const StatementCode& statement, std::size_t i) {
    return fill(statement.blocks[i], [&] {
        return Ref<const BlockCode>::make(
            compileStatements(innerView(statement.operands[i]), statement.sourceText, nestedDepth(statement.depth)));
    });
}

const CallCode& fillStatementCall(const StatementCode& statement) {
    return fill(statement.call,
                [&] {
        return Ref<const CallCode>::make(
            compileCall(statement.operands.front(), statement.sourceText, nestedDepth(statement.depth)));
    });
}

} // namespace tova
