// What the command line asks for: the REPL, a script run by name, or a word
// about the program itself.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tova {

struct CommandLine {
    enum class Mode { Repl, Script, Help, Version, Usage };
    Mode mode = Mode::Repl;
    std::string script;                  // the script's file, "-" for standard input
    std::vector<std::string> arguments;  // the words after it, for the script's `args`
    std::string problem;                 // for Usage: what was not understood
};

// Reads the words after the program's name. Only the first word can be an
// option, and --help and --version stand alone; everything after the
// script's name belongs to the script.
CommandLine readCommandLine(std::span<const std::string> words);

// "usage: tova [FILE [ARG...]]" and its siblings, for standard error.
std::string usageText();
// The page --help prints.
std::string commandLineHelp();
// The line --version prints.
std::string versionLine();

} // namespace tova
