// print, input, whereami and werhatdasgemacht.
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "terminal/line_editor.h"
#include "builtins/logo.h"
#include "builtins/registry.h"
#include "run/arguments.h"
#include "run/interpreter.h"
#include "parse/split.h"
#include "support/failure.h"
#include "support/output.h"
#include "value/convert.h"

namespace tova {

namespace {

const char* const aboutCredit = "";

// Writes argument 0; argument 1, when present, picks the line ending:
// "r" a carriage return, "n" a line feed, anything else none. Output that
// cannot be written fails.
Value print(const BuiltinCall& call) {
    std::cout << argumentText(call, 0);
    if (!hasArgument(call, 1)) {
        std::cout << '\n';
        flushStandardOutput();
        return Value{};
    }
    const std::string mode = argumentText(call, 1);
    if (mode == "n") {
        std::cout << '\n';
        flushStandardOutput();
        return Value{};
    }
    if (mode == "r") std::cout << '\r';
    checkStandardOutput();
    return Value{};
}

// Reads one line of standard input into `line`; false at the end of input.
// A line larger than the memory left fails as running out of memory does
// anywhere, and is not taken for the end of input.
bool readLine(std::string& line) {
    struct Restore {
        std::ios::iostate previous;
        ~Restore() { std::cin.exceptions(previous); }
    } restore{std::cin.exceptions()};
    try {
        // With badbit among its exceptions, the stream passes on what failed
        // while it read (std::bad_alloc) instead of only marking itself bad.
        std::cin.exceptions(std::ios::badbit);
        return static_cast<bool>(std::getline(std::cin, line));
    } catch (const std::ios::failure&) {
        return false;  // the stream itself failed (a read error): as the end of input
    }
}

// One line without its line feed. The first read at the end of input gives
// the empty text; reading again after that ends the program with status 0,
// so a session fed from a file or a pipe ends by itself. At a terminal the
// line is edited first, and Ctrl-D on an empty line ends the program at once.

Value input(const BuiltinCall& call) {
    if (lineEditingActive()) {
        std::optional<std::string> line = readEditedLine(callScope(call));
        if (!line) throw ProgramExit{endOfInputStatus};
        return makeString(std::move(*line));
    }
    flushStandardOutput();
    std::string line;
    if (!readLine(line)) {
        // Whether a read has met the end of standard input already.
        bool& ended = interpreter().inputEnded;
        if (ended) throw ProgramExit{endOfInputStatus};
        ended = true;
        return makeString({});
    }
    return makeString(std::move(line));
}

// The prompt shows it before every line, so the path is read straight into
// its text; a path too long for the buffer, or a failure, takes the general way.
Value whereami(const BuiltinCall&) {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) != nullptr) return makeString(std::string(path));
    try {
        return makeString(std::filesystem::current_path().string());
    } catch (const std::filesystem::filesystem_error& library) {
        throw failures::fileFailure(FailureKind::CannotFindCurrentFolder, library);
    }
}

Value werhatdasgemacht(const BuiltinCall&) {
    std::cout << aboutLogo() << '\n' << std::flush;
    std::cout << aboutCredit << '\n';
    flushStandardOutput();
    return Value{};
}

} // namespace

const BuiltinEntry consoleTable[] = {
    {"print", print},
    {"input", input},
    {"werhatdasgemacht", werhatdasgemacht},
    {"whereami", whereami},
};
const std::span<const BuiltinEntry> consoleBuiltins = consoleTable;

} // namespace tova
