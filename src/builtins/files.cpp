// readfile, writefile, mkdir, rm, listdir, exists, cd and isdir.
// Failures are the standard library's own filesystem_error, whose message
// names the operation ("cannot create directory", "status", ...).
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "builtins/registry.h"
#include "value/convert.h"

namespace tova {

namespace fs = std::filesystem;

namespace {

fs::path pathArgument(const Scope& scope, int k) { return fs::path(argumentText(scope, k)); }

Value flag(bool on) { return makeInteger(on ? 1 : 0); }

// Every line comes back with a line feed, the last one included; a file that
// cannot be opened or read reads as the empty text.
Value readFile(const Scope& scope) {
    std::ifstream file(pathArgument(scope, 0));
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
Value writeFile(const Scope& scope) {
    std::ofstream file(pathArgument(scope, 0), std::ios::out | std::ios::trunc);
    const std::string text = argumentText(scope, 1);
    file << text;
    return Value{};
}

// One level only; an existing directory is left alone.
Value makeDirectory(const Scope& scope) {
    fs::create_directory(pathArgument(scope, 0));
    return Value{};
}

// A file or a whole tree; links are removed, not followed; a missing path is fine.
Value removeTree(const Scope& scope) {
    fs::remove_all(pathArgument(scope, 0));
    return Value{};
}

// Entry names only, in the order the platform gives them.
Value listDirectory(const Scope& scope) {
    Value names = makeList();
    for (const fs::directory_entry& entry : fs::directory_iterator(pathArgument(scope, 0)))
        names.items.push_back(share(makeString(entry.path().filename().string())));
    return names;
}

// A missing path is not an error here; other failures to read the status are.
Value pathExists(const Scope& scope) { return flag(fs::exists(fs::status(pathArgument(scope, 0)))); }

Value isDirectory(const Scope& scope) {
    return flag(fs::is_directory(fs::status(pathArgument(scope, 0))));
}

Value changeDirectory(const Scope& scope) {
    fs::current_path(pathArgument(scope, 0));
    return Value{};
}

} // namespace

void registerFileBuiltins(BuiltinRegistry& registry) {
    registry.emplace("readfile", readFile);
    registry.emplace("writefile", writeFile);
    registry.emplace("mkdir", makeDirectory);
    registry.emplace("rm", removeTree);
    registry.emplace("listdir", listDirectory);
    registry.emplace("exists", pathExists);
    registry.emplace("cd", changeDirectory);
    registry.emplace("isdir", isDirectory);
}

} // namespace tova
