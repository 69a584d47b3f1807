// Scopes: the name tables every evaluation and every run works with.
#pragma once

#include <map>
#include <string>

#include "value/value.h"

namespace tova {

// Maps a variable name to a shared Value. Copying a Scope copies the bindings,
// never the Values: a change made in place shows through every copy.
using Scope = std::map<std::string, ValueRef>;

// The Value bound to `name`, or null when the Scope lacks it.
inline Value* findBinding(const Scope& scope, const std::string& name) {
    auto found = scope.find(name);
    return found == scope.end() ? nullptr : found->second.get();
}

// Every entry of `base`, with the entries of `top` replacing those of the same name.
inline Scope overlay(Scope base, const Scope& top) {
    for (const auto& [name, value] : top) base.insert_or_assign(name, value);
    return base;
}

} // namespace tova
