// print, input, whereami and werhatdasgemacht.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "builtins/line_editor.h"
#include "builtins/logo.h"
#include "builtins/registry.h"
#include "parse/split.h"
#include "value/convert.h"

namespace tova {

namespace {

const char* const aboutCredit = "";

// Writes argument 0; argument 1, when present, picks the line ending:
// "r" a carriage return, "n" a line feed, anything else none.
Value print(const Scope& scope) {
    std::cout << argumentText(scope, 0);
    if (!hasArgument(scope, 1)) {
        std::cout << '\n' << std::flush;
        return Value{};
    }
    const std::string mode = argumentText(scope, 1);
    if (mode == "r") std::cout << '\r';
    else if (mode == "n") std::cout << '\n' << std::flush;
    return Value{};
}

// One line without its line feed. The first read at the end of input gives
// the empty text; reading again after that ends the program with status 0,
// so a session fed from a file or a pipe ends by itself. At a terminal the
// line is edited first, and Ctrl-D on an empty line ends the program at once.
Value input(const Scope& scope) {
    if (lineEditingActive()) {
        std::optional<std::string> line = readEditedLine(scope);
        if (!line) throw ProgramExit{0};
        return makeString(std::move(*line));
    }
    static bool exhausted = false;
    std::cout.flush();
    std::string line;
    if (!std::getline(std::cin, line)) {
        if (exhausted) throw ProgramExit{0};
        exhausted = true;
        return makeString({});
    }
    return makeString(std::move(line));
}

Value whereami(const Scope&) { return makeString(std::filesystem::current_path().string()); }

Value werhatdasgemacht(const Scope&) {
    std::cout << aboutLogo() << '\n' << std::flush;
    std::cout << aboutCredit << '\n' << std::flush;
    return Value{};
}

} // namespace

void registerConsoleBuiltins(BuiltinRegistry& registry) {
    registry.emplace("print", print);
    registry.emplace("input", input);
    registry.emplace("werhatdasgemacht", werhatdasgemacht);
    registry.emplace("whereami", whereami);
}

} // namespace tova
