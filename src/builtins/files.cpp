// readfile, writefile, mkdir, rm, listdir, exists, cd and isdir.
// Failures are the standard library's filesystem_error, worded as the library
// words the operation ("cannot create directory", "status", ...), made or
// passed on as a failure of the operation's kind.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "builtins/file_replacement.h"
#include "builtins/registry.h"
#include "run/arguments.h"
#include "support/failure.h"
#include "value/convert.h"
#include "support/files.h"

namespace tova {

namespace fs = std::filesystem;

namespace {

// The system reads a path only up to a NUL byte, so a path holding one would
// name some other file: it names none.
bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

FilePathCheck pathCheck = nullptr;

// The text of a path argument, once the path check (if any) has let it pass.
std::string pathText(const BuiltinCall& call, int k) {
    std::string text = argumentText(call, k);
    if (pathCheck != nullptr) pathCheck(text);
    return text;
}

// The path argument of a builtin that fails when the path names no file, as
// the standard library fails on an invalid argument.
fs::path pathArgument(const BuiltinCall& call, int k, FailureKind operation) {
    std::string text = pathText(call, k);
    if (namesNoFile(text))
        throw failures::fileFailure(operation, fs::path(std::move(text)),
                                    std::make_error_code(std::errc::invalid_argument));
    return fs::path(std::move(text));
}

// Runs `work`, a file operation of the standard library, its failure passed on
// as one of the operation's kind.
template <typename Work>
auto asOperation(FailureKind operation, Work&& work) {
    try {
        return work();
    } catch (const fs::filesystem_error& library) {
        throw failures::fileFailure(operation, library);
    }
}

Value flag(bool on) { return makeInteger(on ? 1 : 0); }

// Every line comes back with a line feed, the last one included; a file that
// cannot be opened or read, or is no regular file, reads as the empty text.
Value readFile(const BuiltinCall& call) {
    std::string content = readRegularFile(pathText(call, 0), "readfile").value_or(std::string());
    if (!content.empty() && content.back() != '\n') content += '\n';
    return makeString(std::move(content));
}

// The file reads as cut before the text is evaluated, so a text that reads
// the same file finds it empty; its old content stays when the text or the
// writing fails.
Value writeFile(const BuiltinCall& call) {
    replaceFileContent(pathText(call, 0), [&call] { return argumentText(call, 1); });
    return Value{};
}

// One level only; an existing directory is left alone.
Value makeDirectory(const BuiltinCall& call) {
    const fs::path path = pathArgument(call, 0, FailureKind::CannotMakeFolder);
    asOperation(FailureKind::CannotMakeFolder, [&] { return fs::create_directory(path); });
    return Value{};
}

// What `rm` removes for a path: slashes and "." at its end only repeat the
// entry before them ("e/l/" and "e/l/." name e/l), so that entry is removed
// itself, and a link among them is never followed into its target. A path
// ending in ".." names a folder through whatever lies before it (a link, say)
// and is refused, as is one that names no file.
fs::path removalTarget(const BuiltinCall& call) {
    const FailureKind operation = FailureKind::CannotRemove;
    std::string text = pathArgument(call, 0, operation).string();
    for (;;) {
        if (text.size() > 1 && text.back() == '/') text.pop_back();
        else if (text.size() > 2 && text.ends_with("/.")) text.resize(text.size() - 2);
        else break;
    }
    if (text == ".." || text.ends_with("/.."))
        throw failures::fileFailure(operation, fs::path(std::move(text)),
                                    std::make_error_code(std::errc::invalid_argument));
    return fs::path(std::move(text));
}

// A file or a whole tree; links are removed, not followed; a missing path is fine.
Value removeTree(const BuiltinCall& call) {
    const fs::path target = removalTarget(call);
    asOperation(FailureKind::CannotRemove, [&] { return fs::remove_all(target); });
    return Value{};
}

// Entry names only, in the order the platform gives them.
Value listDirectory(const BuiltinCall& call) {
    const fs::path folder = pathArgument(call, 0, FailureKind::CannotListFolder);
    return asOperation(FailureKind::CannotListFolder, [&] {
        Value names = makeList();
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.items.push_back(share(makeString(entry.path().filename().string())));
        return names;
    });
}

// A missing path is not an error here; other failures to read the status are.
Value pathExists(const BuiltinCall& call) {
    const std::string path = pathText(call, 0);
    return flag(!namesNoFile(path) &&
                asOperation(FailureKind::CannotLookAt, [&] { return fs::exists(fs::status(path)); }));
}

Value isDirectory(const BuiltinCall& call) {
    const std::string path = pathText(call, 0);
    return flag(!namesNoFile(path) &&
                asOperation(FailureKind::CannotLookAt, [&] { return fs::is_directory(fs::status(path)); }));
}

// The standard library's error leaves the path out; this one names it.
Value changeDirectory(const BuiltinCall& call) {
    const fs::path path = pathArgument(call, 0, FailureKind::CannotChangeFolder);
    std::error_code error;
    fs::current_path(path, error);
    if (error) throw failures::fileFailure(FailureKind::CannotChangeFolder, path, error);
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

void checkFilePathsWith(FilePathCheck check) { pathCheck = check; }

} // namespace tova
