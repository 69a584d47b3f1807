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
#include "parse/split.h"
#include "value/convert.h"

namespace tova {

namespace {

const char* const aboutCredit = "";

// Writes argument 0; argument 1, when present, picks the line ending:
// "r" a carriage return, "n" a line feed, anything else none.
Value print(const BuiltinCall& call) {
    std::cout << argumentText(call, 0);
    if (!hasArgument(call, 1)) {
        std::cout << '\n' << std::flush;
        return Value{};
    }
    const std::string mode = argumentText(call, 1);
    if (mode == "r") std::cout << '\r';
    else if (mode == "n") std::cout << '\n' << std::flush;
    return Value{};
}

// One line without its line feed. The first read at the end of input gives
// the empty text; reading again after that ends the program with status 0,
// so a session fed from a file or a pipe ends by itself. At a terminal the
// line is edited first, and Ctrl-D on an empty line ends the program at once.
// Whether a read has met the end of standard input already.
bool exhausted = false;

Value input(const BuiltinCall& call) {
    if (lineEditingActive()) {
        std::optional<std::string> line = readEditedLine(callScope(call));
        if (!line) throw ProgramExit{endOfInputStatus};
        return makeString(std::move(*line));
    }
    std::cout.flush();
    std::string line;
    if (!std::getline(std::cin, line)) {
        if (exhausted) throw ProgramExit{endOfInputStatus};
        exhausted = true;
        return makeString({});
    }
    return makeString(std::move(line));
}

// The prompt shows it before every line, so the path is read straight into
// its text; a path too long for the buffer, or a failure, takes the general way.
Value whereami(const BuiltinCall&) {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) != nullptr) return makeString(std::string(path));
    return makeString(std::filesystem::current_path().string());
}

Value werhatdasgemacht(const BuiltinCall&) {
    std::cout << aboutLogo() << '\n' << std::flush;
    std::cout << aboutCredit << '\n' << std::flush;
    return Value{};
}

} // namespace

void forgetEndOfInput() { exhausted = false; }

const BuiltinEntry consoleTable[] = {
    {"print", print},
    {"input", input},
    {"werhatdasgemacht", werhatdasgemacht},
    {"whereami", whereami},
};
const std::span<const BuiltinEntry> consoleBuiltins = consoleTable;

} // namespace tova
