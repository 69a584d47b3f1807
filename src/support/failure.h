// What went wrong in a run, said by kind and subject. Every failure the
// interpreter raises is made here: the exception is the standard one the
// failure stands for (the same type and message the runtime reports when
// nothing catches it), and it carries its kind and the subject it concerns
// (a name, a text, a path), so that the report of a failure explains it from
// those and never from the wording of its message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tova {

enum class FailureKind : std::uint8_t {
    // Number readings (std::invalid_argument, std::out_of_range): the
    // subject is the text read.
    TextNotANumber,    // a Value's text
    TokenNotANumber,   // a token of code (so no variable has that name) or of list text
    IntegerOutOfRange,
    FloatOutOfRange,

    // Texts beyond the largest text (std::length_error).
    ListTextTooLong,
    RenderingTooLong,
    FileTooLarge,       // subject: the path
    RepetitionTooLong,
    SourceTooLong,

    // List text and Base64.
    ListContainsItself,
    ListTextTooDeep,
    CallInListText,     // subject: the call, as shown
    Base64InvalidCharacter,
    Base64SizeNotMultipleOfFour,
    Base64TooMuchPadding,

    // Calls and statements.
    NoSuchFunction,     // subject: the name called
    CallWithoutArgumentList,  // subject: the call token
    BuiltinArgumentMissing,   // subject: the argument's name, "argK"
    SetargmapWithoutName,
    SetargmapNoVariable,      // subject: the name given
    MissingOperands,          // subject: the keyword
    NotAVariable,             // subject: the name
    NoSuchMember,             // subject: the member's name
    AssignmentTooShort,       // subject: the target
    PositionOutside,          // subject: the keyword
    ExpressionEndsEarly,      // subject: the expression's text
    NoSuchModule,             // subject: the module's name

    // Limits of the interpreter.
    RecursionTooDeep,
    NestedTooDeeply,

    // The console.
    InputEnded,
    StandardOutputFailed,     // std::system_error

    // The file system (std::filesystem::filesystem_error): the subject is
    // the path.
    CannotMakeFolder,
    CannotRemove,
    CannotListFolder,
    CannotChangeFolder,
    CannotLookAt,
    CannotWriteFile,
    CannotFindCurrentFolder,
};

// What a failure says of itself beside the standard exception it is.
class Failure {
public:
    FailureKind kind() const { return kind_; }
    const std::string& subject() const { return subject_; }
    // The standard exception's message.
    virtual const char* message() const noexcept = 0;
    // Throws a copy of the standard exception alone: its type and message
    // are what the runtime reports of a failure nothing catches.
    [[noreturn]] virtual void throwAsReported() const = 0;

protected:
    Failure(FailureKind kind, std::string subject) : kind_(kind), subject_(std::move(subject)) {}
    Failure(const Failure&) = default;
    ~Failure() = default;

private:
    FailureKind kind_;
    std::string subject_;
};

// A failure that is the standard exception `Reported`.
template <typename Reported>
class FailureAs final : public Reported, public Failure {
public:
    FailureAs(Reported reported, FailureKind kind, std::string subject)
        : Reported(std::move(reported)), Failure(kind, std::move(subject)) {}
    const char* message() const noexcept override { return Reported::what(); }
    [[noreturn]] void throwAsReported() const override { throw static_cast<const Reported&>(*this); }
};

// The failure facts of an exception; null when it is not one the
// interpreter made (out of memory, a library's own error).
inline const Failure* failureFacts(const std::exception& exception) {
    return dynamic_cast<const Failure*>(&exception);
}

// Ends the program with `failure` as nothing catches it: the runtime reports
// the standard exception a failure stands for.
[[noreturn]] void rethrowAsReported(const std::exception_ptr& failure);

// The failures, one maker for each kind; each site writes `throw failures::...`.
namespace failures {

using NumberFailure = FailureAs<std::invalid_argument>;
using RangeFailure = FailureAs<std::out_of_range>;
using SizeFailure = FailureAs<std::length_error>;
using RunFailure = FailureAs<std::runtime_error>;
using FileFailure = FailureAs<std::filesystem::filesystem_error>;

// The standard reading's own exception (its message "stoi" or "stof"), with the text it read.
NumberFailure textNotANumber(const std::string& text, const std::invalid_argument& reading);
NumberFailure tokenNotANumber(const std::string& token, const std::invalid_argument& reading);
RangeFailure integerOutOfRange(const std::string& text, const std::out_of_range& reading);
RangeFailure floatOutOfRange(const std::string& text, const std::out_of_range& reading);

SizeFailure listTextTooLong();
SizeFailure renderingTooLong();
// `reader` is the builtin or the reading that met the file.
SizeFailure fileTooLarge(std::string_view reader, const std::string& path);
SizeFailure repetitionTooLong(std::size_t size, std::int32_t count);
SizeFailure sourceTooLong();

RunFailure listContainsItself();
RunFailure listTextTooDeep(std::uint32_t deepest);
RunFailure callInListText(std::string_view call);
RunFailure base64InvalidCharacter();
RunFailure base64SizeNotMultipleOfFour();
RunFailure base64TooMuchPadding();

RunFailure noSuchFunction(const std::string& name);
RunFailure callWithoutArgumentList(std::string_view token);
RunFailure builtinArgumentMissing(std::size_t k);
RunFailure setargmapWithoutName();
RunFailure setargmapNoVariable(const std::string& name);
RunFailure missingOperands(std::string_view keyword, std::size_t needed, std::size_t found, std::string_view usage);
RunFailure notAVariable(std::string_view name);
RunFailure noSuchMember(std::string_view target, const std::string& member);
RunFailure assignmentTooShort(std::string_view target);
RunFailure positionOutside(std::string_view keyword, std::int64_t position, std::size_t count);
// `missing` says what should follow: "an operand", ...
RunFailure expressionEndsEarly(std::string_view text, std::string_view missing);
// Looked for as `inLibrary` and as `here`, and not built in.
RunFailure noSuchModule(const std::string& name, const std::string& inLibrary, const std::string& here);

RunFailure recursionTooDeep();
RunFailure nestedTooDeeply(std::uint32_t deepest);

RunFailure inputEnded();
FailureAs<std::system_error> standardOutputFailed(int reason);

// A file operation (a kind from CannotMakeFolder on) that failed on `path`,
// worded as the standard library words that operation.
FileFailure fileFailure(FailureKind kind, const std::filesystem::path& path, std::error_code error);
// The standard library's own failure of that operation, as it is.
FileFailure fileFailure(FailureKind kind, const std::filesystem::filesystem_error& library);

} // namespace failures

} // namespace tova
