#include "main/script.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "main/bootstrap.h"
#include "run/import.h"
#include "support/files.h"
#include "value/scope.h"

namespace tova {

namespace {

// A byte order mark at the start is dropped and a carriage return before a
// line feed is dropped, as in modules, and a first line starting with "#!"
// (which names the interpreter to the system) is left blank, so that the
// line numbers stay.
std::string asScriptText(const std::string& file) {
    const std::string_view raw = withoutByteOrderMark(file);
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    if (text.starts_with("#!")) text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n'));
    return text;
}

} // namespace

std::optional<std::string> readScript(const std::string& path, std::string& error) {
    std::ostringstream content;
    if (path == "-") {
        content << std::cin.rdbuf();
        return asScriptText(content.str());
    }
    std::error_code status;
    if (std::filesystem::is_directory(path, status)) {
        error = "it is a folder";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    content << file.rdbuf();
    return asScriptText(content.str());
}

std::string scriptName(const std::string& path) { return path == "-" ? "standard input" : path; }

void runScript(const std::string& path, const std::string& text, const std::vector<std::string>& arguments) {
    loadModulesForScripts(builtInModules());
    Value args = makeList();
    for (const std::string& argument : arguments) args.items.push_back(share(makeString(argument)));
    Scope topLevel;
    topLevel.bind("args", share(std::move(args)));
    executeFile(scriptName(path), text, &topLevel, nullptr);
}

} // namespace tova
