// Scopes: the name tables every evaluation and every run works with.
#pragma once

#include <cstddef>
#include <string>

#include "value/ref.h"
#include "value/value.h"

namespace tova {

// Maps a variable name to a shared Value. Copying a Scope copies the bindings,
// never the Values: a change made in place shows through every copy, while a
// name bound in one copy stays out of the others.
//
// Scopes are copied all the time (every run, block, call and evaluation works
// on its own copy), so a Scope is a persistent balanced tree: a copy shares
// all nodes and costs one increment, and binding a name copies only the path
// to it.
class Scope {
public:
    // The reference bound to `name`, or null when the Scope lacks it.
    const ValueRef* find(const std::string& name) const;
    bool contains(const std::string& name) const { return find(name) != nullptr; }
    // Adds the name or rebinds it.
    void bind(const std::string& name, ValueRef value);

    bool empty() const { return !root_; }
    std::size_t size() const;
    // Whether both Scopes are the very same table (nothing bound since one was copied from the other).
    bool sameTable(const Scope& other) const { return root_ == other.root_; }

    // Visits every binding in name order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        visitInOrder(root_, visit);
    }

private:
    struct Node;
    using NodeRef = Ref<const Node>;
    struct Node {
        std::string name;
        ValueRef value;
        NodeRef left;
        NodeRef right;
        int height;
    };

    template <typename Visit>
    static void visitInOrder(const NodeRef& node, Visit& visit) {
        if (!node) return;
        visitInOrder(node->left, visit);
        visit(node->name, node->value);
        visitInOrder(node->right, visit);
    }

    static int height(const NodeRef& node) { return node ? node->height : 0; }
    static NodeRef makeNode(const std::string& name, ValueRef value, NodeRef left, NodeRef right);
    static NodeRef balance(const std::string& name, ValueRef value, NodeRef left, NodeRef right);
    static NodeRef insert(const NodeRef& node, const std::string& name, ValueRef value);

    NodeRef root_;
};

// The Value bound to `name`, or null when the Scope lacks it.
inline Value* findBinding(const Scope& scope, const std::string& name) {
    const ValueRef* found = scope.find(name);
    return found != nullptr ? found->get() : nullptr;
}

// Every binding of `base`, with the bindings of `top` replacing those of the same name.
Scope overlay(const Scope& base, const Scope& top);

// Every binding of `preferred`, and those of `other` whose names it lacks.
Scope mergePreferring(const Scope& preferred, const Scope& other);

} // namespace tova
