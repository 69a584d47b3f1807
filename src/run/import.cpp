// also: loading a module file into the running statement list.
#include "run/import.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>

#include "run/run.h"
#include "run/trace.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/output.h"
#include "support/stack.h"
#include "value/convert.h"

namespace tova {

namespace {

const char* const libraryFolder = "lib/";
const char* const moduleExtension = ".TOVA";

ModuleReading& reading() { return interpreter().modules; }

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
    for (const BuiltInModule& module : reading().builtInLibrary)
        if (module.fileName == fileName) return {"built-in " + fileName, &module};
    return {fileName, nullptr, false};
}

// Reads the module line by line, reporting each line's number on one console
// line when `progress` is on. A carriage return before a line feed is
// dropped, so files with CRLF line ends read like files with LF alone.
std::string readModule(std::istream& file, bool progress) {
    if (progress) {
        std::cout << "reading file...\n";
        flushStandardOutput();
    }
    std::string text;
    std::string line;
    for (int count = 0; std::getline(file, line); ++count) {
        const bool endedByLineFeed = !file.eof();
        if (endedByLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
        if (progress) std::cout << "line " << count << '\r';
        text += line;
        text += '\n';
    }
    if (progress) {
        std::cout << '\n' << std::flush;
        std::cout << "OK.\n";
        flushStandardOutput();
    }
    return text;
}

// A module file is read as readfile reads a file: a named pipe or a device,
// which could wait for a writer forever or never end, is not read but named
// in a notice, and the module is empty. A byte order mark at the start of the
// file is dropped, as in a script.
std::string readModule(const ModuleSource& source) {
    if (source.builtIn != nullptr) {
        std::istringstream text{std::string(source.builtIn->text)};
        return readModule(text, !reading().forScripts);
    }
    std::optional<std::string> content = readRegularFile(source.path, "also");
    std::error_code error;
    if (!content && std::filesystem::is_other(std::filesystem::status(source.path, error)))
        giveNotice("also: " + source.path + " is no regular file (a pipe or a device, say), so nothing was read");
    std::string file = std::move(content).value_or(std::string());
    file.erase(0, file.size() - withoutByteOrderMark(file).size());
    std::istringstream text{std::move(file)};
    return readModule(text, !reading().forScripts);
}

// The statements of a file. Text that does not balance as a whole says in
// which file it is, since its lines are counted there.
Ref<const BlockCode> fileCode(const std::string& path, const std::string& text) {
    try {
        return blockCode(text);
    } catch (UnbalancedText& unbalanced) {
        if (!unbalanced.description.empty()) unbalanced.description.insert(0, "in " + path + ", ");
        throw;
    }
}

} // namespace

void loadModulesForScripts(std::span<const BuiltInModule> modules) {
    reading() = {true, modules};
}

ExecutionResult executeFile(const std::string& path, const std::string& text, Scope* outer, Scope* local) {
    // The code is held here, so that a failure can be placed among its statements.
    const Ref<const BlockCode> code = fileCode(path, text);
    try {
        BlockOutcome outcome = executeBlock(*code, outer, local);
        const bool ended = outcome.ended;
        return {std::move(outcome).result(), makeInteger(ended ? 1 : 0)};
    } catch (const UnbalancedText&) {
        // A failure too, unlike the other ends of the program.
        noteFailureInFile(path, text, *code);
        throw;
    } catch (const ProgramExit&) {
        throw;
    } catch (...) {
        noteFailureInFile(path, text, *code);
        throw;
    }
}

namespace {

// Notes the file of a failure that unwinds out of its statements. Like the
// note of the failing statement, it is taken on the way out rather than by
// catching the failure and throwing it again, which a module loading itself
// thousands of levels deep would repeat at every level.
class FileUnderWay {
public:
    FileUnderWay(const std::string& path, const std::string& text, const BlockCode& code)
        : path_(path), text_(text), code_(code), failuresBefore_(std::uncaught_exceptions()) {}
    FileUnderWay(const FileUnderWay&) = delete;
    FileUnderWay& operator=(const FileUnderWay&) = delete;
    ~FileUnderWay() {
        if (std::uncaught_exceptions() <= failuresBefore_) return;
        clearLeftFrames();
        try {
            noteFailureInFile(path_, text_, code_);
        } catch (...) {
            // Out of memory while unwinding: the failure goes on without its file.
        }
    }

private:
    const std::string& path_;
    const std::string& text_;
    const BlockCode& code_;
    int failuresBefore_;
};

} // namespace

void runAlso(Run& run, const StatementCode& statement) {
    const std::string name = toText(evaluateInRun(run, statement, 0));
    const ModuleSource source = findModule(name + moduleExtension);
    if (!source.found && reading().forScripts)
        throw failures::noSuchModule(name, libraryFolder + source.path, source.path);
    if (!source.found)
        giveNotice("also \"" + name + "\": there is no module " + libraryFolder + source.path + " or " + source.path +
                   ", so nothing was loaded");
    const std::string text = readModule(source);
    // The module runs on the run's own bindings, as exec does.
    const Ref<const BlockCode> code = fileCode(source.path, text);
    const FileUnderWay underWay(source.path, text, *code);
    run.runWithin(*code);
}

} // namespace tova
