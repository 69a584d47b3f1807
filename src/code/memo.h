// Remembers what was made from a text, for texts that are cut again and again.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "support/ref.h"

namespace tova {

// Code stays text and is split anew each time it runs; the same text always
// splits the same way, so the result is kept and shared. Entries are
// immutable. A memo that grows too large starts afresh; results still in use
// stay alive through their references.
template <typename Result>
class TextMemo {
public:
    template <typename Make>
    Ref<const Result> get(const std::string& text, Make&& make) {
        if (auto found = entries_.find(text); found != entries_.end()) return found->second;
        Ref<const Result> made = Ref<const Result>::make(make(text));
        if (text.size() > longestKept) return made;
        if (keptBytes_ + text.size() > mostKeptBytes) {
            entries_.clear();
            keptBytes_ = 0;
        }
        keptBytes_ += text.size();
        entries_.emplace(text, made);
        return made;
    }

    // What was made from `text` before, or null.
    Ref<const Result> find(const std::string& text) const {
        auto found = entries_.find(text);
        return found == entries_.end() ? Ref<const Result>() : found->second;
    }

private:
    static constexpr std::size_t longestKept = std::size_t(64) << 10;
    static constexpr std::size_t mostKeptBytes = std::size_t(16) << 20;

    std::unordered_map<std::string, Ref<const Result>> entries_;
    std::size_t keptBytes_ = 0;
};

} // namespace tova
