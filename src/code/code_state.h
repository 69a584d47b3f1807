// What the code layer keeps for one interpreter: the code cache and the
// builtin registry. The interpreter's record (run/interpreter.h) holds it,
// and the thread running that interpreter reaches it through `codeState()`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "code/builtin.h"
#include "code/code.h"
#include "code/memo.h"
#include "support/ref.h"
#include "support/text.h"

namespace tova {

// The body of a function called lately, found by where its text's bytes
// live: a function Value and its copies share them, so a function called
// again and again finds its body without reading its text.
struct RecentBody {
    Text text;
    Ref<const BlockCode> body;
};

// Code cut from texts that runs hand over (exec and module texts, function
// bodies, builtin arguments read from their text), kept by the text: the
// cache of the rule that the same text always splits the same way. The parts
// inside such code are cut from views of the same text and kept in their own
// slots. Any run of the interpreter may share it.
struct CodeCache {
    TextMemo<ExpressionCode> expressions;
    TextMemo<BlockCode> blocks;
    TextMemo<BlockCode> functionBodies;
    static constexpr std::size_t recentBodyCount = 64;
    RecentBody recentBodies[recentBodyCount];
    // Which texts run by exec or typed at the prompt were met before.
    SeenTexts seenExecTexts;

    RecentBody& recentBodySlot(const Text& text) {
        return recentBodies[(reinterpret_cast<std::uintptr_t>(text.bytesAddress()) >> 4) % recentBodyCount];
    }
};

struct CodeState {
    CodeCache code;
    // Empty until the builtins are registered.
    BuiltinRegistry builtins;
    // The builtins that compute only (BuiltinEntry::computesFrom), with how
    // many arguments and whether their result may be an integer: a few,
    // looked up when a call site is first resolved or compiled.
    struct Computing {
        BuiltinFn function;
        std::size_t arguments;
        bool mayGiveInteger;
    };
    std::vector<Computing> computingBuiltins;
};

// The code layer's part of the interpreter the thread runs for; set with the
// rest of the record (see CurrentInterpreter).
inline thread_local CodeState* currentCodeState = nullptr;

inline CodeState& codeState() { return *currentCodeState; }

} // namespace tova
