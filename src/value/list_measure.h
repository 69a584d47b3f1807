// The length of a text made from a list and the lists nested in it, worked
// out without making the text.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "value/value.h"

namespace tova {

// Walks the list and its nested lists with a stack of its own, so lists
// nested to any depth take no native stack. `frame(count)` is what a list of
// `count` items adds around them (brackets, separators); `leaf(item,
// outermost)` is the length of an item that is no list, `outermost` telling
// whether it stands in the outermost list. A list shared at many places is
// measured once, so a list that holds the same sub-list level after level is
// measured at once, however long its text. Nothing when the list holds
// itself; the walk stops soon after the total passes `limit`, giving a total
// above it.
template <typename Frame, typename Leaf>
std::optional<std::size_t> measureNestedLists(const Items& items, std::size_t limit, Frame&& frame, Leaf&& leaf) {
    struct Level {
        Items::const_iterator next;
        Items::const_iterator end;
        const Value* list;   // the element Value whose items these are; null for the outermost
        std::size_t length;  // of this list's text so far
    };
    // The nested lists on the way from the outermost list down to the one
    // being measured. Meeting one of them again means the list holds itself.
    std::unordered_set<const Value*> open;
    // The lengths of the lists measured already, by where their items live.
    std::unordered_map<const void*, std::size_t> measured;
    std::vector<Level> levels;
    std::size_t total = frame(items.size());  // of every level so far
    levels.push_back({items.begin(), items.end(), nullptr, total});
    while (total <= limit) {
        Level& level = levels.back();
        if (level.next == level.end) {
            const std::size_t length = level.length;
            if (levels.size() == 1) return length;
            open.erase(level.list);
            if (const void* address = level.list->items.elementsAddress()) measured.emplace(address, length);
            levels.pop_back();
            levels.back().length += length;
            continue;
        }
        const bool outermost = levels.size() == 1;
        const ValueRef& element = *level.next++;
        std::size_t length;
        if (element->type == Kind::List) {
            const auto known = measured.find(element->items.elementsAddress());
            if (known == measured.end()) {
                if (!open.insert(element.get()).second) return std::nullopt;
                length = frame(element->items.size());
                levels.push_back({element->items.begin(), element->items.end(), element.get(), length});
                total += length;
                continue;  // counted in the new level
            }
            length = known->second;
        } else {
            length = leaf(*element, outermost);
        }
        level.length += length;
        total += length;
    }
    return total;
}

} // namespace tova
