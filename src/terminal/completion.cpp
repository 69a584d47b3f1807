// The words Tab offers, by what stands before the word.
#include "terminal/completion.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "code/builtin.h"
#include "code/keywords.h"

namespace tova {

namespace {

// The built-in library's module names, set once at the start of a session.
std::vector<std::string> builtInModuleNames;

// The builtins that take no arguments, completed as `$name` rather than `$name$(`.
constexpr std::array<std::string_view, 3> builtinsWithoutArguments = {"input", "whereami", "werhatdasgemacht"};
// The builtins whose first argument names a file or a folder.
constexpr std::array<std::string_view, 8> fileBuiltins = {"readfile", "writefile", "mkdir", "rm",
                                                          "listdir",  "exists",    "isdir", "cd"};
constexpr std::string_view moduleExtension = ".TOVA";

// True when `before` is empty or only blanks and tabs, so the word is the first on its line; an
// empty `before` counts because find_first_not_of then gives npos.
bool atLineStart(std::string_view before) { return before.find_first_not_of(" \t") == std::string_view::npos; }

// A text of only blanks and tabs becomes empty, rather than keeping them as substr(0, npos + 1)
// would.
std::string_view withoutTrailingBlanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// `word` must stand alone or follow a blank, tab, `{` or line feed: `{also` and `also` match,
// `xalso` does not.
bool endsWithWord(std::string_view text, std::string_view word) {
    if (!text.ends_with(word)) return false;
    if (text.size() == word.size()) return true;
    const char previous = text[text.size() - word.size() - 1];
    return previous == ' ' || previous == '\t' || previous == '{' || previous == '\n';
}

// Whether the quote that ends `before` opens a text rather than closing one.
bool opensText(std::string_view before) {
    const char quote = before.back();
    char open = '\0';
    // Walks the whole line tracking the one quote kind that is open, so a quote of the other kind
    // inside a text changes nothing. For `x = 'a' "` the single quote opens and closes, then the
    // double quote opens, so open equals the last quote and it opens a text; for `x = "a"` it
    // closes and open ends as '\0'.
    for (const char c : before) {
        if (open == '\0' && (c == '"' || c == '\'')) open = c;
        else if (c == open) open = '\0';
    }
    return open == quote;
}

// Whether the text ends with `$name$(` (blanks after the parenthesis allowed)
// for a builtin that takes a file name first.
bool endsWithFileCall(std::string_view text) {
    text = withoutTrailingBlanks(text);
    if (!text.ends_with("$(")) return false;
    text.remove_suffix(2);
    return std::any_of(fileBuiltins.begin(), fileBuiltins.end(), [&](std::string_view name) {
        // The name must follow a `$`, so `$readfile$(` matches, while `readfile$(` with nothing
        // before it fails the size check and `xreadfile$(` fails the `$` check.
        return text.ends_with(name) && text.size() > name.size() && text[text.size() - name.size() - 1] == '$';
    });
}

// A folder that is missing or unreadable sets `error` instead of throwing, and the loop offers
// nothing from it.
void offerModulesIn(const std::filesystem::path& folder, std::string_view word, std::vector<std::string>& words) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // A file named exactly `.TOVA` would give an empty module name, so it is skipped.
        if (!name.ends_with(moduleExtension) || name.size() == moduleExtension.size()) continue;
        const std::string module = name.substr(0, name.size() - moduleExtension.size());
        if (module.starts_with(word)) words.push_back(module);
    }
}

// The word is split at its last slash: for `src/ma` the folder listed is `src/` and the prefix
// `ma`, and each offer keeps `src/` in front; without a slash the current folder is listed. A
// folder gets a trailing `/`, which stops the quote from closing.
void offerFiles(std::string_view word, std::vector<std::string>& words) {
    const std::size_t slash = word.rfind('/');
    const std::string folderPart(slash == std::string_view::npos ? std::string_view{} : word.substr(0, slash + 1));
    const std::string_view prefix = slash == std::string_view::npos ? word : word.substr(slash + 1);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folderPart.empty() ? "." : folderPart, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        if (name.starts_with('.') && !prefix.starts_with('.')) continue;  // hidden unless asked for
        std::error_code kindError;
        // When the entry's kind cannot be read, `folder` is false and the name is offered as a
        // file.
        const bool folder = entry->is_directory(kindError);
        words.push_back(folderPart + name + (folder ? "/" : ""));
    }
}

void sortWithoutRepeats(std::vector<std::string>& words) {
    // std::unique removes only neighbouring repeats, so the sort must come first; a module found
    // both in `lib` and in the current folder is then offered once.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

} // namespace

void offerBuiltInModules(std::vector<std::string> names) { builtInModuleNames = std::move(names); }

Completions completeWord(std::string_view before, std::string_view word, const Scope& scope) {
    Completions result;
    std::vector<std::string>& words = result.words;

    // A quote right before the word puts it inside a text: only modules or files are offered
    // there, never names or keywords, and a quote that closes a text offers nothing.
    if (!before.empty() && (before.back() == '"' || before.back() == '\'')) {
        if (!opensText(before)) return result;
        const std::string_view beforeQuote = withoutTrailingBlanks(before.substr(0, before.size() - 1));
        if (endsWithWord(beforeQuote, "also")) {
            offerModulesIn("lib", word, words);
            offerModulesIn(".", word, words);
            for (const std::string& name : builtInModuleNames)
                if (name.starts_with(word)) words.push_back(name);
        } else if (endsWithFileCall(beforeQuote)) {
            offerFiles(word, words);
        }
        sortWithoutRepeats(words);
        // The closing quote is set only for one complete name; a folder ending in `/` may still go
        // on.
        if (words.size() == 1 && !words.front().ends_with('/')) result.closing = before.back();
        return result;
    }

    const auto offer = [&](const std::string& name, std::string_view after) {
        if (name.starts_with(word)) words.push_back(name + std::string(after));
    };
    const bool called = !before.empty() && before.back() == '$';
    const auto callOf = [](std::string_view name) {
        const bool bare = std::find(builtinsWithoutArguments.begin(), builtinsWithoutArguments.end(), name) !=
                          builtinsWithoutArguments.end();
        return bare ? std::string_view{} : std::string_view{"$("};
    };
    if (called) {
        // A builtin is offered with `$(` after it unless it is one of those called without
        // arguments.
        for (const auto& entry : builtinRegistry()) offer(entry.first, callOf(entry.first));
    } else if (atLineStart(before)) {
        for (const std::string& keyword : keywordList()) offer(keyword, {});
    }
    scope.forEach([&](const std::string& name, const ValueRef& value) {
        // Only a function can follow a `$`.
        if (!called) offer(name, {});
        else if (value && value->type == Kind::Func) offer(name, "$(");
    });
    sortWithoutRepeats(words);
    // A keyword is always followed by a blank; a name may be followed by anything.
    if (words.size() == 1 && isKeyword(words.front()) && atLineStart(before)) result.closing = ' ';
    return result;
}

std::vector<std::string> completionCandidates(std::string_view before, std::string_view word,
                                              const Scope& scope) {
    return completeWord(before, word, scope).words;
}

} // namespace tova
