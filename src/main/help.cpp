/*
 * Holds the help pages for builtins, keywords, REPL functions and variables, library functions and
 * prompt words in one fixed table. helpAbout reduces the asked-for name with bareName, then joins
 * every entry of that name into one page, indenting the form and the example with indented.
 * noHelpAbout builds the message for a name without an entry, offering the nearest entry name when
 * there is one. helpEntries hands the whole table to callers that list it.
 */
#include "main/help.h"

#include <array>
#include <vector>

#include "run/report.h"

namespace tova {

namespace {

// Order matters: a name may appear more than once, as list does for the builtin and the keyword,
// and helpAbout prints such entries in this order, builtin first. Each entry holds the name, the
// kind of word it is, the form to write, what it does, and an example that may be empty, as for
// the prompt words, whose page then has no Example part.
constexpr std::array entries{
    // Builtins.
    HelpEntry{"print", "builtin", "$print$(value [mode])",
              "writes the value and ends the line; mode \"r\" returns to the line start, any other text ends no line",
              "$print$(\"hello\")\n$print$(\"no line end \" \"nah\")\n$print$(\"here\")"},
    HelpEntry{"input", "builtin", "$input", "reads one line from standard input (empty at its end)",
              "name = $input\n$print$((\"hello \" + name))"},
    HelpEntry{"whereami", "builtin", "$whereami", "the current folder", "$print$($whereami)"},
    HelpEntry{"werhatdasgemacht", "builtin", "$werhatdasgemacht", "writes the about banner", "$werhatdasgemacht"},
    HelpEntry{"size", "builtin", "$size$(value)", "the length of a string in bytes, or the number of items of a list",
              "$print$($size$(\"hello\"))"},
    HelpEntry{"str", "builtin", "$str$(value)", "the value as text, as print would write it",
              "$print$((\"n = \" + $str$(5)))"},
    HelpEntry{"int", "builtin", "$int$(value)", "the value as an integer; a text must read as one",
              "$print$(($int$(\"41\") + 1))"},
    HelpEntry{"float", "builtin", "$float$(value)", "the value as a float", "$print$($float$(3))"},
    HelpEntry{"func", "builtin", "$func$(value)", "a function stays itself; any other value becomes its text",
              "f = { end 7 }\ng = $func$(f)\n$print$($g)"},
    HelpEntry{"list", "builtin", "$list$(value)", "the value unchanged, whatever its kind (list name makes a list)",
              "$print$($list$(5))"},
    HelpEntry{"turn", "builtin", "$turn$(value kind)", "the value converted to the kind named in text",
              "$print$(($turn$(\"5\" \"integer\") + 1))"},
    HelpEntry{"typeof", "builtin", "$typeof$(value)",
              "the name of the value's kind: integer, float, string, list, func or unspecified",
              "$print$($typeof$(2.5))"},
    HelpEntry{"readfile", "builtin", "$readfile$(path)",
              "the text of a file, each line ended by a line feed (empty when it cannot be read)",
              "$writefile$(\"note.txt\" \"hello\")\n$print$($readfile$(\"note.txt\") \"nah\")"},
    HelpEntry{"writefile", "builtin", "$writefile$(path text)", "replaces the whole file with the text",
              "$writefile$(\"note.txt\" \"hello\")"},
    HelpEntry{"mkdir", "builtin", "$mkdir$(path)", "makes one folder (its parent must exist)", "$mkdir$(\"notes\")"},
    HelpEntry{"rm", "builtin", "$rm$(path)", "removes a file, or a folder with everything in it",
              "$mkdir$(\"old\")\n$rm$(\"old\")"},
    HelpEntry{"listdir", "builtin", "$listdir$(path)", "the names of the entries of a folder, as a list",
              "$mkdir$(\"notes\")\n$print$($listdir$(\".\"))"},
    HelpEntry{"exists", "builtin", "$exists$(path)", "1 when the path names anything, else 0",
              "$print$($exists$(\"nothing here\"))"},
    HelpEntry{"isdir", "builtin", "$isdir$(path)", "1 when the path names a folder, else 0", "$print$($isdir$(\".\"))"},
    HelpEntry{"cd", "builtin", "$cd$(path)", "makes the path the current folder",
              "$mkdir$(\"notes\")\n$cd$(\"notes\")\n$cd$(\"..\")"},
    HelpEntry{"encodelist", "builtin", "$encodelist$(list)", "the list as list text",
              "list l\nadd l \"a\"\nadd l 1\n$print$($encodelist$(l))"},
    HelpEntry{"decodelist", "builtin", "$decodelist$(text)", "the list that a list text holds",
              "l = $decodelist$('(\"a\" 1)')\n$print$(l)"},
    HelpEntry{"base64encode", "builtin", "$base64encode$(text)", "the text in Base64",
              "$print$($base64encode$(\"hi\"))"},
    HelpEntry{"base64decode", "builtin", "$base64decode$(text)", "the text that Base64 holds",
              "$print$($base64decode$(\"aGk=\"))"},
    HelpEntry{"setargmap", "builtin", "$setargmap$(function names)",
              "gives a function variable names for its arguments, from a list of texts",
              "greet = { end (\"Hello, \" + who) }\nlist names\nadd names \"who\"\n$setargmap$(greet names)\n"
              "$print$($greet$(\"you\"))"},
    // Keywords.
    HelpEntry{"compare", "keyword", "compare (condition) { block }",
              "runs the block once when the condition holds (is not 0)",
              "x = 5\ncompare (x > 3) {\n    $print$(\"big\")\n}"},
    HelpEntry{"until", "keyword", "until (condition) { block }",
              "repeats the block while the condition holds (tested before every pass)",
              "n = 0\nuntil (n < 3) {\n    n += 1\n}\n$print$(n)"},
    HelpEntry{"each", "keyword", "each (list) { block }",
              "runs the block for every item of a list (or character of a text), bound to element",
              "list l\nadd l 1\nadd l 2\neach (l) {\n    $print$(element)\n}"},
    HelpEntry{"end", "keyword", "end [value]", "leaves the function (or the script) with the value",
              "double = { end (arg0 * 2) }\n$print$($double$(21))"},
    HelpEntry{"list", "keyword", "list name", "binds the name to a new empty list", "list l\n$print$(l)"},
    HelpEntry{"add", "keyword", "add list value", "appends the value to the list",
              "list l\nadd l \"a\"\n$print$(l)"},
    HelpEntry{"remove", "keyword", "remove list position", "removes the item at the position (from 0)",
              "list l\nadd l \"a\"\nadd l \"b\"\nremove l 0\n$print$(l)"},
    HelpEntry{"index", "keyword", "index list position destination",
              "binds the destination name to the item at the position (from 0)",
              "list l\nadd l \"a\"\nindex l 0 first\n$print$(first)"},
    HelpEntry{"where", "keyword", "where list value destination",
              "binds the destination name to the value's position in the list (its length when absent)",
              "list l\nadd l \"a\"\nwhere l \"a\" at\n$print$(at)"},
    HelpEntry{"exec", "keyword", "exec (text)", "runs the text as statements, as if typed in its place",
              "exec (\"x = 2\")\n$print$(x)"},
    HelpEntry{"also", "keyword", "also \"module\"",
              "runs lib/module.TOVA (or module.TOVA), so what it defines is there", "also \"math\"\n$print$($fib$(10))"},
    // The REPL's own functions.
    HelpEntry{"range", "REPL function", "$range$(n)", "the list of the integers from 0 to n", "$print$($range$(3))"},
    HelpEntry{"savelib", "REPL function", "$savelib", "the lib folder as list text: its file names and contents",
              "$mkdir$(\"lib\")\n$print$($savelib)"},
    HelpEntry{"extractlib", "REPL function", "$extractlib$(text)",
              "rebuilds the lib folder from list text such as lib, the built-in copy",
              "$extractlib$(lib)\n$print$($isdir$(\"lib\"))"},
    HelpEntry{"bonus", "REPL variable", "exec ($base64decode$(bonus))", "a little script kept as Base64",
              "exec ($base64decode$(bonus))"},
    // The library modules.
    HelpEntry{"abs", "function of also \"math\"", "$abs$(number)", "the number without its sign",
              "also \"math\"\n$print$($abs$(-4))"},
    HelpEntry{"fib", "function of also \"math\"", "$fib$(n)", "the n-th Fibonacci number",
              "also \"math\"\n$print$($fib$(10))"},
    HelpEntry{"sqrt", "function of also \"math\"", "$sqrt$(number)", "the square root, as a float",
              "also \"math\"\n$print$($sqrt$(16))"},
    HelpEntry{"mod", "function of also \"math\"", "$mod$(number divisor)",
              "the remainder of the division (for a divisor above 0)", "also \"math\"\n$print$($mod$(17 5))"},
    HelpEntry{"pow", "function of also \"math\"", "$pow$(number exponent)", "the number to the power (exponent 1 or more)",
              "also \"math\"\n$print$($pow$(2 10))"},
    HelpEntry{"dict", "function of also \"dict\"", "$dict", "a new empty dictionary: a list of keys and one of values",
              "also \"dict\"\nd = $dict\n$print$(d)"},
    HelpEntry{"insertdict", "function of also \"dict\"", "$insertdict$(dictionary key value)",
              "the dictionary with the key bound to the value", "also \"dict\"\nd = $dict\nd = $insertdict$(d \"a\" 1)\n$print$(d)"},
    HelpEntry{"getdict", "function of also \"dict\"", "$getdict$(dictionary key)", "the value bound to the key",
              "also \"dict\"\nd = $insertdict$($dict \"a\" 1)\n$print$($getdict$(d \"a\"))"},
    HelpEntry{"removedict", "function of also \"dict\"", "$removedict$(dictionary key)",
              "the dictionary without the key",
              "also \"dict\"\nd = $insertdict$($dict \"a\" 1)\nd = $removedict$(d \"a\")\n$print$(d)"},
    HelpEntry{"formatbytenum", "function of also \"sizefile\"", "$formatbytenum$(bytes)",
              "a number of bytes as text in bytes, Kilobytes, Megabytes or Gigabytes",
              "also \"sizefile\"\n$print$($formatbytenum$(2500))"},
    HelpEntry{"sizeoffile", "function of also \"sizefile\"", "$sizeoffile$(path)", "the number of bytes of a file's text",
              "also \"sizefile\"\n$writefile$(\"note.txt\" \"hello\")\n$print$($sizeoffile$(\"note.txt\"))"},
    HelpEntry{"sizeofdirh", "function of also \"sizefile\"", "$sizeofdirh$(path total)",
              "the total plus the bytes of all files under a folder; the step sizeofdir repeats",
              "also \"sizefile\"\n$mkdir$(\"notes\")\n$writefile$(\"notes/a.txt\" \"hello\")\n"
              "$print$($sizeofdirh$(\"notes\" 100))"},
    HelpEntry{"sizeofdir", "function of also \"sizefile\"", "$sizeofdir$(path)",
              "the bytes of all files under a folder, the running total shown as it counts",
              "also \"sizefile\"\n$mkdir$(\"notes\")\n$writefile$(\"notes/a.txt\" \"hello\")\n$print$($sizeofdir$(\"notes\"))"},
    // Words of the prompt itself.
    HelpEntry{"help", "prompt word", "help [name]", "the page on the prompt, or what a builtin, keyword or function does",
              ""},
    HelpEntry{"exit", "prompt word", "exit", "ends tova with status 0 (so do quit and Ctrl-D)", ""},
    HelpEntry{"quit", "prompt word", "quit", "ends tova with status 0 (so do exit and Ctrl-D)", ""},
};

// The name as a person may write it: $print, $print$, $print$(...), "print".
std::string_view bareName(std::string_view name) {
    // Quotes are stripped only when both ends hold the same quote character, so "print" and
    // 'print' give print while a lone quote is kept.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    // Only one leading dollar is removed.
    if (name.starts_with('$')) name.remove_prefix(1);
    // The name ends at the first $ or opening parenthesis; e.g. $print$(x) becomes print$(x) after
    // the prefix and then print.
    if (const std::size_t end = name.find_first_of("$("); end != std::string_view::npos) name = name.substr(0, end);
    return name;
}

// Puts four spaces before the first line and after every line feed, so each line of a multi-line
// form or example is set in by the same amount.
std::string indented(std::string_view text) {
    std::string out = "    ";
    for (const char c : text) {
        out += c;
        // E.g. "a\nb" becomes four spaces, a, a line feed, four spaces, b; a text ending in a line
        // feed would end in four spaces.
        if (c == '\n') out += "    ";
    }
    return out;
}

} // namespace

// A view over the fixed table, valid for the whole program.
std::span<const HelpEntry> helpEntries() { return entries; }

std::optional<std::string> helpAbout(std::string_view name) {
    // The name is reduced first, so help $size$(x) and help "size" find the same entry.
    name = bareName(name);
    std::string page;
    // Every entry is checked, not just the first match, so all meanings of a name end up on one
    // page.
    for (const HelpEntry& entry : entries) {
        if (entry.name != name) continue;
        // The previous entry already ends in a line feed, so this adds one blank line between
        // entries of the same name.
        if (!page.empty()) page += '\n';
        // The heading is the name with its kind in parentheses, e.g. "list (keyword)".
        page += std::string(entry.name) + " (" + std::string(entry.what) + ")\n";
        page += indented(entry.form) + '\n';
        page += std::string(entry.does) + '\n';
        // Entries with an empty example, such as help, exit and quit, get no Example part.
        if (!entry.example.empty()) page += "Example:\n" + indented(entry.example) + '\n';
    }
    // An empty page means no entry had the name; the caller then has noHelpAbout to build its
    // message.
    if (page.empty()) return std::nullopt;
    return page;
}

std::string noHelpAbout(std::string_view name) {
    std::vector<std::string> names;
    // Names are gathered in table order, duplicates included, as candidates for the suggestion.
    for (const HelpEntry& entry : entries) names.emplace_back(entry.name);
    std::string text = "no help about \"" + std::string(bareName(name)) + '"';
    // The suggestion is added only when nearestName returns a non-empty name; otherwise the
    // message names the unknown word alone.
    if (const std::string near = nearestName(std::string(bareName(name)), names); !near.empty())
        text += "; did you mean \"" + near + "\"?";
    // The closing hint is added whether or not a suggestion was found.
    return text + " (help alone lists the builtins)";
}

} // namespace tova
