// Remembers what was made from a text, for texts that are cut again and again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "support/ref.h"

namespace tova {

// The memory a kept result takes, as far as the memo can tell: code says it
// itself (keptSize), a string is its bytes.
template <typename Result>
std::size_t keptSizeOf(const Result& result) {
    if constexpr (requires { result.keptSize(); }) return result.keptSize();
    else if constexpr (std::is_same_v<Result, std::string>) return sizeof(Result) + result.capacity();
    else return sizeof(Result);
}

// Which texts were met before, as far as a table of the hashes of the texts
// met last can tell: a text whose slot another one took since counts as new,
// and a text whose hash equals one met before counts as seen. The memo uses
// it to tell which texts to keep, so either mistake changes only what is kept.
class SeenTexts {
public:
    bool seenBefore(std::string_view text) {
        const std::size_t hash = std::hash<std::string_view>{}(text);
        std::size_t& slot = slots_[hash % slotCount];
        if (slot == hash) return true;
        slot = hash;
        return false;
    }

private:
    static constexpr std::size_t slotCount = 4096;
    std::size_t slots_[slotCount] = {};
};

// Code stays text and is split anew each time it runs; the same text always
// splits the same way, so the result is kept and shared. Entries are
// immutable; results still in use stay alive through their references.
//
// The memo keeps at most about `mostKeptBytes` of entries (texts and what was
// made from them), whatever the number of texts a program runs: entries live
// in two generations, those used since the last turn and those used before.
// When the newer generation reaches half the bound, the older one is dropped
// and the newer one becomes the older. An entry of the older generation that
// is used again moves to the newer one, so code in use stays kept.
template <typename Result>
class TextMemo {
public:
    template <typename Make>
    Ref<const Result> get(std::string_view text, Make&& make) {
        if (Ref<const Result> found = lookUp(text)) return found;
        return makeAndKeep(text, make);
    }

    // The same for texts most of which are used once (a line typed at the
    // prompt, a text made for one exec): a text is kept from its second use
    // on. Keeping every one-off text would fill the memo with code never
    // used again and drop it later, cold, in bulk; made and dropped at once,
    // its memory is reused while it is still in the cache.
    template <typename Make>
    Ref<const Result> getFromSecondUse(std::string_view text, SeenTexts& seen, Make&& make) {
        if (Ref<const Result> found = lookUp(text)) return found;
        if (!seen.seenBefore(text)) return Ref<const Result>::make(make(std::string(text)));
        return makeAndKeep(text, make);
    }

    // What was made from `text` before, or null.
    Ref<const Result> find(std::string_view text) { return lookUp(text); }

    // Forgets every entry; results still in use stay alive through their references.
    void clear() {
        newer_ = Generation{};
        older_ = Generation{};
    }

private:
    static constexpr std::size_t longestKept = std::size_t(64) << 10;
    static constexpr std::size_t mostKeptBytes = std::size_t(4) << 20;
    // What a table keeps for each entry beside the text and the result.
    static constexpr std::size_t entryOverhead = 64;

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct Entry {
        Ref<const Result> result;
        std::size_t size;
    };
    using Table = std::unordered_map<std::string, Entry, TextHash, std::equal_to<>>;
    struct Generation {
        Table entries;
        std::size_t keptBytes = 0;
    };

    template <typename Make>
    Ref<const Result> makeAndKeep(std::string_view text, Make& make) {
        std::string key(text);
        Ref<const Result> made = Ref<const Result>::make(make(key));
        if (text.size() > longestKept) return made;
        keep(std::move(key), made, entrySize(text, *made));
        return made;
    }

    static std::size_t entrySize(std::string_view text, const Result& result) {
        return entryOverhead + text.size() + keptSizeOf(result);
    }

    Ref<const Result> lookUp(std::string_view text) {
        if (auto found = newer_.entries.find(text); found != newer_.entries.end()) return found->second.result;
        auto found = older_.entries.find(text);
        if (found == older_.entries.end()) return {};
        Entry entry = found->second;
        std::string key = std::move(older_.entries.extract(found).key());
        older_.keptBytes -= entry.size;
        keep(std::move(key), entry.result, entry.size);
        return entry.result;
    }

    void keep(std::string key, const Ref<const Result>& result, std::size_t size) {
        if (newer_.keptBytes + size > mostKeptBytes / 2) {
            older_ = std::move(newer_);
            newer_ = Generation{};
        }
        newer_.keptBytes += size;
        newer_.entries.emplace(std::move(key), Entry{result, size});
    }

    Generation newer_;
    Generation older_;
};

} // namespace tova
