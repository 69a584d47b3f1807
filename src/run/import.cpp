// also: loading a module file into the running statement list.
#include "run/import.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "run/run.h"
#include "run/trace.h"
#include "value/convert.h"

namespace tova {

namespace {

const char* const libraryFolder = "lib/";
const char* const moduleExtension = ".TOVA";

std::span<const BuiltInModule> builtInLibrary;

// Where a module is read from: the library folder first, then the current
// directory, then the library built into the program.
struct ModuleSource {
    std::string path;  // a file, or the name the built-in module is shown by
    const BuiltInModule* builtIn = nullptr;
    bool found = true;
};

ModuleSource findModule(const std::string& fileName) {
    std::error_code error;
    const std::string inLibrary = libraryFolder + fileName;
    if (std::filesystem::exists(inLibrary, error)) return {inLibrary};
    if (std::filesystem::exists(fileName, error)) return {fileName};
    for (const BuiltInModule& module : builtInLibrary)
        if (module.fileName == fileName) return {"built-in " + fileName, &module};
    return {fileName, nullptr, false};
}

// Reads the module line by line, reporting each line's number on one console
// line. A carriage return before a line feed is dropped, so files with CRLF
// line ends read like files with LF alone.
std::string readModule(std::istream& file) {
    std::cout << "reading file...\n" << std::flush;
    std::string text;
    std::string line;
    for (int count = 0; std::getline(file, line); ++count) {
        const bool endedByLineFeed = !file.eof();
        if (endedByLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
        std::cout << "line " << count << '\r';
        text += line;
        text += '\n';
    }
    std::cout << '\n' << std::flush;
    std::cout << "OK.\n" << std::flush;
    return text;
}

std::string readModule(const ModuleSource& source) {
    if (source.builtIn != nullptr) {
        std::istringstream text{std::string(source.builtIn->text)};
        return readModule(text);
    }
    std::ifstream file(source.path);
    return readModule(file);
}

} // namespace

void useBuiltInLibrary(std::span<const BuiltInModule> modules) { builtInLibrary = modules; }

ExecutionResult executeFile(const std::string& path, const std::string& text, Scope* outer, Scope* local) {
    // The code is held here, so that a failure can be placed among its statements.
    const Ref<const BlockCode> code = blockCode(text);
    try {
        BlockOutcome outcome = executeBlock(*code, outer, local);
        const bool ended = outcome.ended;
        return {std::move(outcome).result(), makeInteger(ended ? 1 : 0)};
    } catch (const ProgramExit&) {
        throw;
    } catch (...) {
        noteFailureInFile(path, text, *code);
        throw;
    }
}

void runAlso(Run& run, const StatementCode& statement) {
    const std::string name = toText(evaluateInRun(run, statement, 0));
    const ModuleSource source = findModule(name + moduleExtension);
    if (!source.found)
        giveNotice("also \"" + name + "\": there is no module " + libraryFolder + source.path + " or " + source.path +
                   ", so nothing was loaded");
    const std::string text = readModule(source);
    executeFile(source.path, text, &run.outer, &run.local);
}

} // namespace tova
