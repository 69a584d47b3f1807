// What Tab offers at the terminal: the words that may complete the word
// before the cursor, by what stands before it. Nothing here needs a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/scope.h"

namespace tova {

struct Completions {
    // What may stand in place of the word, sorted and without repeats.
    std::vector<std::string> words;
    // What follows the word when it is the only one and complete: a blank
    // after a keyword, the closing quote after a module or a file name, none
    // after a folder (its name goes on) or a call (it ends in `$(` already).
    char closing = '\0';
};

// `before` is the line up to the word. Right after a `$`: the builtins and
// the functions in reach, as calls (`print$(`; those called without
// arguments, such as `whereami`, alone). Inside the quotes after `also`: the
// modules (`lib/`, the current folder, the built-in library). Inside the
// quotes of a file builtin's first argument: the files and folders (a folder
// ends in `/`). Inside other quotes: nothing. At the start of a line:
// keywords and variable names; elsewhere: variable names.
Completions completeWord(std::string_view before, std::string_view word, const Scope& scope);

// Just the words of completeWord.
std::vector<std::string> completionCandidates(std::string_view before, std::string_view word,
                                              const Scope& scope);

// The modules of the library built into the program, offered after `also "`
// beside those on disk (names without `.TOVA`).
void offerBuiltInModules(std::vector<std::string> names);

} // namespace tova
