// Failures carry their kind and subject beside the standard exception they
// stand for, and a failure nothing catches is reported as that exception alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "support/failure.h"

using namespace tova;

namespace {

// What the runtime sees of an exception: its type and message.
struct Reported {
    // typeid(void) gives a type that no caught std::exception can have, so a Reported built from
    // the empty return below fails any type expectation.
    std::type_index type = typeid(void);
    std::string message;
};

// Catching by reference to std::exception lets typeid give the dynamic type that was thrown, so
// each case's reportedType must be that exact type, not a base.
Reported reportedOf(const std::exception_ptr& failure) {
    try {
        rethrowAsReported(failure);
    } catch (const std::exception& reported) {
        return {typeid(reported), reported.what()};
    }
    return {};
}

// One row per failure maker: the captured failure, the kind and subject it must carry, and the
// exact type and message it is reported with when nothing catches it.
struct FailureCase {
    const char* name;
    std::exception_ptr failure;
    FailureKind kind;
    std::string subject;
    std::type_index reportedType;
    std::string message;
};

// The auto parameter keeps the maker's own return type, and make_exception_ptr stores an exception
// of that type.
std::exception_ptr captured(auto failure) { return std::make_exception_ptr(std::move(failure)); }

std::vector<FailureCase> failureCases() {
    namespace fs = std::filesystem;
    // The failures made from these keep their type and their what() text, "stoi" or "stof".
    const std::invalid_argument noNumber("stoi");
    const std::out_of_range beyond("stof");
    // Feeds both the maker and the expected filesystem_error, so both messages are formed alike.
    const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
    // In CallInListText the 74-character call is cut to 60 characters plus "...": "$f$(" is 4
    // characters and 56 digits follow it. RepetitionTooLong fails because 2 bytes times 1000000000
    // is 2000000000, above 1073741824. That row and StandardOutputFailed have an empty subject.
    return {
        {"TextNotANumber", captured(failures::textNotANumber("a12", noNumber)),
         FailureKind::TextNotANumber, "a12", typeid(std::invalid_argument), "stoi"},
        {"TokenNotANumber", captured(failures::tokenNotANumber("totl", noNumber)),
         FailureKind::TokenNotANumber, "totl", typeid(std::invalid_argument), "stoi"},
        {"FloatOutOfRange", captured(failures::floatOutOfRange("1e99", beyond)),
         FailureKind::FloatOutOfRange, "1e99", typeid(std::out_of_range), "stof"},
        {"NoSuchFunction", captured(failures::noSuchFunction("prnt")), FailureKind::NoSuchFunction,
         "prnt", typeid(std::runtime_error), "call of \"prnt\", which is neither a builtin nor a variable"},
        {"BuiltinArgumentMissing", captured(failures::builtinArgumentMissing(2)),
         FailureKind::BuiltinArgumentMissing, "arg2", typeid(std::runtime_error),
         "a builtin was called without its argument 2 (no \"arg2\" exists here)"},
        {"CallInListText", captured(failures::callInListText("$f$(" + std::string(70, '1') + ")")),
         FailureKind::CallInListText, "$f$(" + std::string(56, '1') + "...", typeid(std::runtime_error),
         "decodelist: the list text holds the call $f$(" + std::string(56, '1') +
             "..., and list text is data: calls in it are never run"},
        {"RepetitionTooLong", captured(failures::repetitionTooLong(2, 1000000000)),
         FailureKind::RepetitionTooLong, "", typeid(std::length_error),
         "repeating a text of 2 bytes 1000000000 times makes more than the largest text (1073741824 bytes)"},
        {"StandardOutputFailed", captured(failures::standardOutputFailed(ENOSPC)),
         FailureKind::StandardOutputFailed, "", typeid(std::system_error),
         std::system_error(ENOSPC, std::generic_category(), "cannot write standard output").what()},
        {"MadeFileFailure", captured(failures::fileFailure(FailureKind::CannotChangeFolder, "no/where", missing)),
         FailureKind::CannotChangeFolder, "no/where", typeid(fs::filesystem_error),
         fs::filesystem_error("cannot set current path", "no/where", missing).what()},
        // The library's own failure keeps its words and path, whatever kind it is given.
        {"LibraryFileFailure",
         captured(failures::fileFailure(FailureKind::CannotRemove,
                                        fs::filesystem_error("cannot remove all", "a/b", missing))),
         FailureKind::CannotRemove, "a/b", typeid(fs::filesystem_error),
         fs::filesystem_error("cannot remove all", "a/b", missing).what()},
    };
}

// Each row is checked twice. First it is caught as std::exception, where failureFacts must find
// the kind and subject behind that reference. Then it goes through reportedOf, as the runtime
// would see it uncaught.
TEST(Failure, CarriesKindAndSubjectAndIsReportedAsItsStandardException) {
    for (const FailureCase& c : failureCases()) {
        // All rows run in one test, so this names the row in any failed expectation.
        SCOPED_TRACE(c.name);
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& thrown) {
            // Caught as the standard exception, with its message, wherever it is caught.
            EXPECT_EQ(thrown.what(), c.message);
            const Failure* facts = failureFacts(thrown);
            // ASSERT returns from the whole test, so a null facts pointer stops the remaining rows
            // rather than being dereferenced.
            ASSERT_NE(facts, nullptr);
            EXPECT_EQ(facts->kind(), c.kind);
            EXPECT_EQ(facts->subject(), c.subject);
            EXPECT_STREQ(facts->message(), thrown.what());
        }
        const Reported reported = reportedOf(c.failure);
        EXPECT_EQ(reported.type, c.reportedType);
        EXPECT_EQ(reported.message, c.message);
    }
}

// A standard exception thrown by itself reaches the report unchanged. failureFacts answers null
// even for an exception bearing a failure's exact message, so the facts come from the object, not
// its text.
TEST(Failure, AnExceptionOfNoKindIsReportedAsItIs) {
    const Reported reported = reportedOf(std::make_exception_ptr(std::invalid_argument("stoi")));
    EXPECT_EQ(reported.type, std::type_index(typeid(std::invalid_argument)));
    EXPECT_EQ(reported.message, "stoi");
    EXPECT_EQ(failureFacts(std::runtime_error("call of \"prnt\", which is neither a builtin nor a variable")), nullptr);
}

} // namespace
