/*
 * Keeps name bindings in a persistent AVL tree ordered by std::string::compare, whose nodes are
 * never changed once made. bind rebuilds only the nodes on the path to the name through insert,
 * which passes each node it returns through through balance, and every node is built by makeNode
 * so its stored height stays right; untouched subtrees stay shared with earlier copies. overlay
 * and mergePreferring build combined tables on top of bind, and hand back one input unchanged when
 * the other adds nothing.
 */
#include "eval/scope.h"

#include <algorithm>

namespace tova {

// Walks down from the root, going left when the name sorts before the node's, so a lookup visits
// at most one node per level.
const ValueRef* Scope::find(const std::string& name) const {
    const Node* node = root_.get();
    while (node != nullptr) {
        const int order = name.compare(node->name);
        if (order == 0) return &node->value;
        node = order < 0 ? node->left.get() : node->right.get();
    }
    return nullptr;
}

// Only this copy's root moves to the new path; other copies keep the old root and do not see the
// name.
void Scope::bind(const std::string& name, ValueRef value) { root_ = insert(root_, name, std::move(value)); }

// Counts by visiting every node, so the cost grows with the number of bindings.
std::size_t Scope::size() const {
    std::size_t count = 0;
    forEach([&count](const std::string&, const ValueRef&) { ++count; });
    return count;
}

Scope::NodeRef Scope::makeNode(const std::string& name, ValueRef value, NodeRef left, NodeRef right) {
    // An empty side counts as height 0, so a leaf gets height 1.
    const int nodeHeight = 1 + std::max(height(left), height(right));
    return NodeRef::make(Node{name, std::move(value), std::move(left), std::move(right), nodeHeight});
}

// Builds the node from its parts, rotating once or twice where the two sides
// differ in height by two (the most one insertion can cause).
Scope::NodeRef Scope::balance(const std::string& name, ValueRef value, NodeRef left, NodeRef right) {
    const int leftHeight = height(left);
    const int rightHeight = height(right);
    if (leftHeight > rightHeight + 1) {
        if (height(left->left) >= height(left->right)) {
            return makeNode(left->name, left->value, left->left,
                            makeNode(name, std::move(value), left->right, std::move(right)));
        }
        const NodeRef& pivot = left->right;
        return makeNode(pivot->name, pivot->value, makeNode(left->name, left->value, left->left, pivot->left),
                        makeNode(name, std::move(value), pivot->right, std::move(right)));
    }
    if (rightHeight > leftHeight + 1) {
        // E.g. binding a, b, c in that order: at a, the right side (b over c) has height 2 and the
        // left 0, and b's right side is the taller, so one rotation makes b the root over a and c.
        if (height(right->right) >= height(right->left)) {
            return makeNode(right->name, right->value,
                            makeNode(name, std::move(value), std::move(left), right->left), right->right);
        }
        const NodeRef& pivot = right->left;
        return makeNode(pivot->name, pivot->value, makeNode(name, std::move(value), std::move(left), pivot->left),
                        makeNode(right->name, right->value, pivot->right, right->right));
    }
    return makeNode(name, std::move(value), std::move(left), std::move(right));
}

Scope::NodeRef Scope::insert(const NodeRef& node, const std::string& name, ValueRef value) {
    if (!node) return makeNode(name, std::move(value), nullptr, nullptr);
    const int order = name.compare(node->name);
    // Rebinding keeps both children, so no height changes and no rebalancing is needed.
    if (order == 0) return makeNode(node->name, std::move(value), node->left, node->right);
    if (order < 0) return balance(node->name, node->value, insert(node->left, name, std::move(value)), node->right);
    return balance(node->name, node->value, node->left, insert(node->right, name, std::move(value)));
}

Scope overlay(const Scope& base, const Scope& top) {
    // An empty top or the very same table adds nothing, so base is returned without building
    // anything.
    if (top.empty() || base.sameTable(top)) return base;
    if (base.empty()) return top;
    Scope result = base;
    // Visits top in name order; each bind replaces base's binding of the same name.
    top.forEach([&result](const std::string& name, const ValueRef& value) { result.bind(name, value); });
    return result;
}

Scope mergePreferring(const Scope& preferred, const Scope& other) {
    if (other.empty() || preferred.sameTable(other)) return preferred;
    if (preferred.empty()) return other;
    // Start from the larger table and lay the smaller one in, the preferred
    // side winning on equal names either way.
    if (other.size() > preferred.size()) return overlay(other, preferred);
    Scope result = preferred;
    other.forEach([&result](const std::string& name, const ValueRef& value) {
        // A name the preferred table already holds keeps its binding.
        if (!result.contains(name)) result.bind(name, value);
    });
    return result;
}

} // namespace tova
