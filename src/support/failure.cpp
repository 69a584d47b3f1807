/*
 * Builds every failure the interpreter throws, pairing the standard exception it is reported as
 * with its kind and subject. The makers in `failures` wrap a new runtime_error or length_error, or
 * the caller's own standard reading or filesystem error, into a FailureAs, and each site throws
 * what they return. rethrowAsReported ends a run by throwing either the bare standard part of a
 * Failure or any other exception unchanged.
 */
#include "support/failure.h"

#include "support/text.h"

namespace tova {

// Any exception that is not a Failure (out of memory, a library's own error) reaches the final
// rethrow and leaves as it came. A Failure leaves as a copy of its standard part alone, so whoever
// catches it sees the standard type and message but no kind or subject.
void rethrowAsReported(const std::exception_ptr& failure) {
    const Failure* made = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& facts) {
        made = &facts;  // held by `failure`
    } catch (...) {
    }
    // throwAsReported never returns, so the last line runs only for exceptions that are not a
    // Failure.
    if (made != nullptr) made->throwAsReported();
    std::rethrow_exception(failure);
}

namespace failures {

namespace {

// The message becomes the standard exception's what(); the subject is moved in, so callers pass it
// by value or build it on the spot.
RunFailure runFailure(FailureKind kind, std::string subject, const std::string& message) {
    return RunFailure(std::runtime_error(message), kind, std::move(subject));
}

SizeFailure sizeFailure(FailureKind kind, std::string subject, const std::string& message) {
    return SizeFailure(std::length_error(message), kind, std::move(subject));
}

// With textSizeLimit at N this reads "the largest text (N bytes)", the closing phrase of every
// SizeFailure made here except sourceTooLong.
std::string largestText() { return "the largest text (" + std::to_string(textSizeLimit) + " bytes)"; }

// How the standard library words each file operation in its failures.
const char* operationWords(FailureKind kind) {
    // Kinds outside the file operations fall to "file operation", so passing such a kind to
    // fileFailure still gives a worded message.
    switch (kind) {
    case FailureKind::CannotMakeFolder: return "cannot create directory";
    case FailureKind::CannotRemove: return "cannot remove all";
    case FailureKind::CannotListFolder: return "directory iterator cannot open directory";
    case FailureKind::CannotChangeFolder: return "cannot set current path";
    case FailureKind::CannotLookAt: return "status";
    case FailureKind::CannotWriteFile: return "cannot write file";
    case FailureKind::CannotFindCurrentFolder: return "cannot get current path";
    default: return "file operation";
    }
}

} // namespace

// The standard reading's own exception is kept as the reported part, so the message stays the one
// the reading gave ("stoi" or "stof"); only the kind and the text read are added.
NumberFailure textNotANumber(const std::string& text, const std::invalid_argument& reading) {
    return NumberFailure(reading, FailureKind::TextNotANumber, text);
}

NumberFailure tokenNotANumber(const std::string& token, const std::invalid_argument& reading) {
    return NumberFailure(reading, FailureKind::TokenNotANumber, token);
}

RangeFailure integerOutOfRange(const std::string& text, const std::out_of_range& reading) {
    return RangeFailure(reading, FailureKind::IntegerOutOfRange, text);
}

RangeFailure floatOutOfRange(const std::string& text, const std::out_of_range& reading) {
    return RangeFailure(reading, FailureKind::FloatOutOfRange, text);
}

SizeFailure listTextTooLong() {
    return sizeFailure(FailureKind::ListTextTooLong, {},
                       "encodelist: the list text would be longer than " + largestText());
}

SizeFailure renderingTooLong() {
    return sizeFailure(FailureKind::RenderingTooLong, {}, "the list renders as more than " + largestText());
}

SizeFailure fileTooLarge(std::string_view reader, const std::string& path) {
    return sizeFailure(FailureKind::FileTooLarge, path,
                std::string(reader) + ": " + path + " is larger than " + largestText());
}

// For example, bytes 3 and count 1000 give "repeating a text of 3 bytes 1000 times makes more than
// the largest text (N bytes)".
SizeFailure repetitionTooLong(std::size_t bytes, std::int32_t count) {
    return sizeFailure(FailureKind::RepetitionTooLong, {},
                "repeating a text of " + std::to_string(bytes) + " bytes " + std::to_string(count) +
                    " times makes more than " + largestText());
}

SizeFailure sourceTooLong() { return sizeFailure(FailureKind::SourceTooLong, {}, "source text longer than 4 GiB"); }

RunFailure listContainsItself() {
    return runFailure(FailureKind::ListContainsItself, {}, "encodelist: the list contains itself");
}

RunFailure listTextTooDeep(std::uint32_t deepest) {
    return runFailure(FailureKind::ListTextTooDeep, {},
               "decodelist: the list text nests lists more than " + std::to_string(deepest) + " levels deep");
}

RunFailure callInListText(std::string_view call) {
    // The call is cut to at most 60 bytes: a call of 100 bytes becomes its first 60 followed by
    // "...", both in the subject and in the message.
    constexpr std::size_t shown = 60;
    std::string subject(call.substr(0, shown));
    if (call.size() > shown) subject += "...";
    // The message is built from `subject` before `subject` is moved into the failure, so it still
    // holds the shown call.
    const std::string message =
        "decodelist: the list text holds the call " + subject + ", and list text is data: calls in it are never run";
    return runFailure(FailureKind::CallInListText, std::move(subject), message);
}

RunFailure base64InvalidCharacter() {
    return runFailure(FailureKind::Base64InvalidCharacter, {}, "Invalid base64 encoded data - Invalid character");
}

RunFailure base64SizeNotMultipleOfFour() {
    return runFailure(FailureKind::Base64SizeNotMultipleOfFour, {},
                      "Invalid base64 encoded data - Size not divisible by 4");
}

RunFailure base64TooMuchPadding() {
    return runFailure(FailureKind::Base64TooMuchPadding, {},
                      "Invalid base64 encoded data - Found more than 2 padding signs");
}

RunFailure noSuchFunction(const std::string& name) {
    return runFailure(FailureKind::NoSuchFunction, name,
               "call of \"" + name + "\", which is neither a builtin nor a variable");
}

RunFailure callWithoutArgumentList(std::string_view token) {
    return runFailure(FailureKind::CallWithoutArgumentList, std::string(token),
               "call " + std::string(token) + " has no argument list in parentheses");
}

// For k = 2 the subject is "arg2" and the message ends "argument 2 (no "arg2" exists here)".
RunFailure builtinArgumentMissing(std::size_t k) {
    const std::string name = "arg" + std::to_string(k);
    return runFailure(FailureKind::BuiltinArgumentMissing, name,
               "a builtin was called without its argument " + std::to_string(k) + " (no \"" + name +
                   "\" exists here)");
}

RunFailure setargmapWithoutName() {
    return runFailure(FailureKind::SetargmapWithoutName, {},
               "setargmap needs the name of a function variable as its first argument");
}

RunFailure setargmapNoVariable(const std::string& name) {
    return runFailure(FailureKind::SetargmapNoVariable, name,
               "setargmap: there is no variable named " + name + " (write the name bare, without quotes)");
}

// For keyword "if", needed 2 and found 1 the message reads: "if" needs 2 operands, found 1 (write
// <usage>). The wording stays plural even when one operand is needed.
RunFailure missingOperands(std::string_view keyword, std::size_t needed, std::size_t found, std::string_view usage) {
    std::string message = "\"";
    message.append(keyword).append("\" needs ").append(std::to_string(needed));
    message.append(" operands, found ").append(std::to_string(found));
    message.append(" (write ").append(usage).append(")");
    return runFailure(FailureKind::MissingOperands, std::string(keyword), message);
}

RunFailure notAVariable(std::string_view name) {
    std::string message = "\"";
    message.append(name).append("\" is not a variable");
    return runFailure(FailureKind::NotAVariable, std::string(name), message);
}

RunFailure noSuchMember(std::string_view target, const std::string& member) {
    return runFailure(FailureKind::NoSuchMember, member,
               "assignment to " + std::string(target) + ": no member \"" + member + "\"");
}

RunFailure assignmentTooShort(std::string_view target) {
    return runFailure(FailureKind::AssignmentTooShort, std::string(target),
               "assignment \"" + std::string(target) + "\" needs a target, an operator and an expression");
}

// The position is signed and shown as given, so a position of -1 among 3 items reads "position -1
// is outside the 3 items".
RunFailure positionOutside(std::string_view keyword, std::int64_t position, std::size_t count) {
    std::string message = "\"";
    message.append(keyword).append("\": position ").append(std::to_string(position));
    message.append(" is outside the ").append(std::to_string(count)).append(" items");
    return runFailure(FailureKind::PositionOutside, std::string(keyword), message);
}

RunFailure expressionEndsEarly(std::string_view text, std::string_view missing) {
    return runFailure(FailureKind::ExpressionEndsEarly, std::string(text),
               "expression \"" + std::string(text) + "\" ends where " + std::string(missing) + " should follow");
}

RunFailure noSuchModule(const std::string& name, const std::string& inLibrary, const std::string& here) {
    return runFailure(FailureKind::NoSuchModule, name,
               "there is no module \"" + name + "\": neither " + inLibrary + " nor " + here +
                   " exists, and none of that name is built into tova");
}

RunFailure recursionTooDeep() {
    return runFailure(FailureKind::RecursionTooDeep, {},
               "recursion too deep: calls, blocks, parentheses or lists nest deeper than the interpreter's stack "
               "allows");
}

RunFailure nestedTooDeeply(std::uint32_t deepest) {
    return runFailure(FailureKind::NestedTooDeeply, {},
               "nested too deeply: groups, blocks and calls may nest " + std::to_string(deepest) + " levels deep");
}

RunFailure inputEnded() {
    return runFailure(FailureKind::InputEnded, {}, "the input ended (Ctrl-D) while the statement waited in $input");
}

// The error code uses the generic category, so what() is "cannot write standard output: " followed
// by the system's text for `reason`.
FailureAs<std::system_error> standardOutputFailed(int reason) {
    return FailureAs<std::system_error>(
        std::system_error(reason, std::generic_category(), "cannot write standard output"),
        FailureKind::StandardOutputFailed, {});
}

// The standard library composes what() from the operation words, the path and the error's text.
// The subject is the path as a string.
FileFailure fileFailure(FailureKind kind, const std::filesystem::path& path, std::error_code error) {
    return FileFailure(std::filesystem::filesystem_error(operationWords(kind), path, error), kind, path.string());
}

// The library's exception is kept whole as the reported part; the subject is its first path, which
// is empty when the operation named none.
FileFailure fileFailure(FailureKind kind, const std::filesystem::filesystem_error& library) {
    return FileFailure(library, kind, library.path1().string());
}

} // namespace failures

} // namespace tova
