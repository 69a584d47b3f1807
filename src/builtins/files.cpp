// readfile, writefile, mkdir, rm, listdir, exists, cd and isdir.
// Failures are the standard library's own filesystem_error, whose message
// names the operation ("cannot create directory", "status", ...).
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "builtins/registry.h"
#include "run/arguments.h"
#include "value/convert.h"

namespace tova {

namespace fs = std::filesystem;

namespace {

fs::path pathArgument(const BuiltinCall& call, int k) { return fs::path(argumentText(call, k)); }

Value flag(bool on) { return makeInteger(on ? 1 : 0); }

// Every line comes back with a line feed, the last one included; a file that
// cannot be opened or read reads as the empty text.
Value readFile(const BuiltinCall& call) {
    std::ifstream file(pathArgument(call, 0));
    std::string content;
    std::string line;
    while (std::getline(file, line)) {
        content += line;
        content += '\n';
    }
    return makeString(std::move(content));
}

// The file is cut before the text is evaluated, so a text that reads the same
// file finds it empty.
Value writeFile(const BuiltinCall& call) {
    std::ofstream file(pathArgument(call, 0), std::ios::out | std::ios::trunc);
    const std::string text = argumentText(call, 1);
    file << text;
    return Value{};
}

// One level only; an existing directory is left alone.
Value makeDirectory(const BuiltinCall& call) {
    fs::create_directory(pathArgument(call, 0));
    return Value{};
}

// A file or a whole tree; links are removed, not followed; a missing path is fine.
Value removeTree(const BuiltinCall& call) {
    fs::remove_all(pathArgument(call, 0));
    return Value{};
}

// Entry names only, in the order the platform gives them.
Value listDirectory(const BuiltinCall& call) {
    Value names = makeList();
    for (const fs::directory_entry& entry : fs::directory_iterator(pathArgument(call, 0)))
        names.items.push_back(share(makeString(entry.path().filename().string())));
    return names;
}

// A missing path is not an error here; other failures to read the status are.
Value pathExists(const BuiltinCall& call) { return flag(fs::exists(fs::status(pathArgument(call, 0)))); }

Value isDirectory(const BuiltinCall& call) {
    return flag(fs::is_directory(fs::status(pathArgument(call, 0))));
}

// The library's own error leaves out the path; this one names it.
Value changeDirectory(const BuiltinCall& call) {
    const fs::path path = pathArgument(call, 0);
    std::error_code error;
    fs::current_path(path, error);
    if (error) throw fs::filesystem_error("cannot set current path", path, error);
    return Value{};
}

} // namespace

const BuiltinEntry fileTable[] = {
    {"readfile", readFile},
    {"writefile", writeFile},
    {"mkdir", makeDirectory},
    {"rm", removeTree},
    {"listdir", listDirectory},
    {"exists", pathExists},
    {"cd", changeDirectory},
    {"isdir", isDirectory},
};
const std::span<const BuiltinEntry> fileBuiltins = fileTable;

} // namespace tova
