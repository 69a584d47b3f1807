// The watch: snapshots of the names in reach, what a line changed between
// two of them, and the names its blocks and calls bind that end with them.
#include "main/watch.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string_view>

#include "code/code.h"
#include "parse/split.h"
#include "value/convert.h"

namespace tova {

namespace {

// Process-wide watch state, off at start and flipped only by toggleWatch.
bool watching = false;

// Folds `more` into the running hash with shifts of the hash itself, so the order in which values
// are mixed changes the result.
void mix(std::uint64_t& hash, std::uint64_t more) { hash ^= more + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); }

// Lists nested deeper than this are fingerprinted down to it only.
constexpr std::size_t fingerprintDepth = 256;

// Mixes in the kind first, then what that kind holds: an integer, a float's hash, the text of a
// string or function, or a list's size and then each item in order. Other kinds add only their
// kind.
void fingerprintOn(std::uint64_t& hash, const Value& value, std::vector<const Value*>& path) {
    mix(hash, static_cast<std::uint64_t>(value.type));
    switch (value.type) {
    case Kind::Integer: mix(hash, static_cast<std::uint64_t>(value.integer)); break;
    case Kind::Float: mix(hash, std::hash<long double>{}(toFloat(value))); break;
    case Kind::String:
    case Kind::Func: mix(hash, std::hash<std::string_view>{}(value.text.view())); break;
    case Kind::List:
        mix(hash, value.items.size());
        // A list that holds itself is walked once on each path.
        if (path.size() >= fingerprintDepth || std::find(path.begin(), path.end(), &value) != path.end()) break;
        path.push_back(&value);
        for (const ValueRef& item : value.items)
            if (item) fingerprintOn(hash, *item, path);
        // The list leaves `path` after its items, so a list reached again by another branch,
        // rather than from inside itself, is walked again.
        path.pop_back();
        break;
    default: break;
    }
}

std::uint64_t fingerprintOf(const Value& value) {
    std::uint64_t hash = 0;
    std::vector<const Value*> path;
    fingerprintOn(hash, value, path);
    return hash;
}

// Appends the value to `out` until `out` is full (about watchedValueWidth
// characters); false once it had to stop.
bool renderBounded(std::string& out, const Value& value, std::size_t depth) {
    // `room` is how many characters may still be added; it is zero once `out` reaches
    // watchedValueWidth.
    const auto room = [&] { return out.size() < watchedValueWidth ? watchedValueWidth - out.size() : 0; };
    switch (value.type) {
    case Kind::String:
    case Kind::Func: {
        const std::string_view text = value.text.view();
        const bool quoted = value.type == Kind::String;
        if (quoted) out += '"';
        const std::size_t shown = std::min(text.size(), room());
        // Line feeds, carriage returns and tabs become spaces, so the value stays on one watch
        // line.
        for (const char c : text.substr(0, shown)) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
        // A cut text returns false without its closing quote; watchedValue then adds the full
        // size.
        if (shown < text.size()) return false;
        if (quoted) out += '"';
        return true;
    }
    case Kind::List: {
        // Lists nested more than 32 deep are cut at `[...]`.
        if (depth > 32) {
            out += "[...]";
            return false;
        }
        out += '[';
        bool first = true;
        for (const ValueRef& item : value.items) {
            if (!first) out += ", ";
            first = false;
            // No room before an item, or a null item, stops the list there without its closing
            // bracket.
            if (room() == 0 || !item || !renderBounded(out, *item, depth + 1)) return false;
        }
        out += ']';
        return true;
    }
    // Other kinds are appended whole by toText, even past the width.
    default: out += toText(value); return true;
    }
}

std::string sizeOf(const Value& value) {
    // A list is sized by its items, and anything else by its text's length.
    if (value.type == Kind::List) return std::to_string(value.items.size()) + " items";
    return std::to_string(value.text.size()) + " characters";
}

// The names a block's statements bind, and the functions they call, into
// `found`; nested blocks too, and with `calls`, the bodies of the functions.
struct NameCollector {
    const Scope& scope;
    std::vector<MadeInside>& found;
    // Names of functions whose bodies were already walked, so a function called twice, or calling
    // itself, is walked only once.
    std::set<std::string> functionsWalked;

    void bound(std::string_view name, const std::string& place) {
        if (name.empty() || name == "element") return;  // each's own name ends with every pass, as it should
        found.push_back({std::string(name), place});
    }

    void callsIn(std::string_view text) {
        // Each `$` starts a name made of letters, digits and underscores, so `$f$(x)` gives `f`.
        // Names not bound to a function in `scope` are skipped, and new functions stop being
        // walked once 65 have been.
        for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
            std::size_t end = at + 1;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
            const std::string name(text.substr(at + 1, end - at - 1));
            if (name.empty() || functionsWalked.count(name) != 0 || functionsWalked.size() > 64) continue;
            const ValueRef* function = scope.find(name);
            if (function == nullptr || !*function || (*function)->type != Kind::Func) continue;
            functionsWalked.insert(name);
            const Ref<const BlockCode> body = functionBodyCode((*function)->text);
            std::set<std::string> arguments((*function)->argNames.begin(), (*function)->argNames.end());
            // The body is walked as inside, with the function's own argument names left out of
            // what it binds.
            walk(*body, "the call of " + name, true, arguments);
        }
    }

    // `inside`: the statements themselves run inside (a block, a body),
    // rather than on the line itself.
    void walk(const BlockCode& block, const std::string& place, bool inside, const std::set<std::string>& arguments) {
        for (const StatementCode& statement : block.statements) {
            callsIn(statement.text);
            const auto bind = [&](std::size_t operand) {
                // Only statements inside a block or body bind names that end with it; statements
                // on the line itself are skipped here.
                if (!inside || statement.operands.size() <= operand) return;
                const std::string_view name = statement.operands[operand];
                if (arguments.count(std::string(name)) != 0) return;
                // The rest must be all digits and at least one: `arg1` is skipped, but `arg` and
                // `argx` are kept.
                if (name.size() > 3 && name.starts_with("arg") &&
                    std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return;  // a call's own arguments
                bound(name, place);
            };
            switch (statement.keyword) {
            case Keyword::None:
                // A plain assignment binds its first operand; a call, or a target that is not a
                // name, binds nothing.
                if (!statement.isCall && statement.targetIsName) bind(0);
                break;
            case Keyword::List: bind(0); break;
            case Keyword::Index:
            // `index` and `where` bind their third operand.
            case Keyword::Where: bind(2); break;
            case Keyword::Compare:
            case Keyword::Each:
            case Keyword::Until:
                // The blocks of compare, each and until are walked as inside. A nested block keeps
                // the place of the block around it, so only an outermost block is called `a
                // block`.
                if (statement.operands.size() >= 2)
                    walk(statementBlock(statement, 1), inside ? place : "a block", true, arguments);
                break;
            default: break;
            }
        }
    }
};

} // namespace

std::string toggleWatch() {
    watching = !watching;
    return watching ? "watch on: after each line, the names it made or changed, and those that ended with a "
                      "block or call (type watch again to stop)"
                    : "watch off";
}

bool watchOn() { return watching; }

std::string watchedValue(const Value& value) {
    std::string out;
    // For a cut value the full size follows. A 100-character string shows its opening quote and
    // first 59 characters, then `... (100 characters)`.
    if (!renderBounded(out, value, 0)) out += "... (" + sizeOf(value) + ")";
    return out;
}

WatchSnapshot watchSnapshot(const Scope& scope) {
    WatchSnapshot snapshot;
    scope.forEach([&](const std::string& name, const ValueRef& value) {
        // Null bindings are left out, so a name that gets a value later shows as new.
        if (value) snapshot.emplace(name, WatchedBinding{value->type, fingerprintOf(*value)});
    });
    return snapshot;
}

std::vector<MadeInside> namesMadeInside(const std::string& text, const Scope& scope) {
    std::vector<MadeInside> found;
    try {
        const Ref<const BlockCode> code = compileBlock(splitStatements(text));
        NameCollector collector{scope, found, {}};
        // The line's own statements are walked with `inside` false, so only names bound within
        // their blocks, or in the functions they call, are collected.
        collector.walk(*code, "a block", false, {});
    } catch (...) {
        // A text that does not compile runs no block either; what was found stands.
    }
    return found;
}

std::vector<std::string> watchLines(const WatchSnapshot& before, const Scope& after,
                                    const std::vector<MadeInside>& inside) {
    // A map keyed by name sorts the new and changed lines, whatever order forEach visits them in.
    std::map<std::string, std::string> shown;
    after.forEach([&](const std::string& name, const ValueRef& value) {
        if (!value) return;
        const auto was = before.find(name);
        // A name absent before is new. A name present before counts as changed when its kind or
        // fingerprint differs, so a list altered in place shows too, though a change that hashes
        // alike would not.
        if (was == before.end()) {
            shown[name] = "new  " + name + " = " + watchedValue(*value);
        } else if (was->second.kind != value->type || was->second.fingerprint != fingerprintOf(*value)) {
            shown[name] = "changed  " + name + " = " + watchedValue(*value);
        }
    });
    std::vector<std::string> lines;
    for (auto& [name, line] : shown) lines.push_back(std::move(line));
    std::set<std::string> told;
    for (const MadeInside& made : inside) {
        // A name made inside is reported once, and only when the Scope after the line lacks it.
        if (after.find(made.name) != nullptr || !told.insert(made.name).second) continue;
        lines.push_back("not kept  " + made.name + " (bound inside " + made.place + ", it ended with it)");
    }
    return lines;
}

} // namespace tova
