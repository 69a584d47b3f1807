// also: loading a module file into the running statement list.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "run/execute.h"
#include "run/run.h"
#include "value/convert.h"

namespace tova {

namespace {

const char* const libraryFolder = "lib/";
const char* const moduleExtension = ".TOVA";

// The library folder first, then the current directory.
std::string modulePath(const std::string& fileName) {
    std::error_code error;
    const std::string inLibrary = libraryFolder + fileName;
    if (std::filesystem::exists(inLibrary, error)) return inLibrary;
    return fileName;
}

// Reads the module line by line, reporting each line's number on one console
// line. A carriage return before a line feed is dropped, so files with CRLF
// line ends read like files with LF alone.
std::string readModule(const std::string& path) {
    std::ifstream file(path);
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

} // namespace

void runAlso(Run& run, const StatementCode& statement) {
    const std::string fileName = toText(evaluateInRun(run, statement, 0)) + moduleExtension;
    const std::string text = readModule(modulePath(fileName));
    executeText(text, run);
}

} // namespace tova
