#include "value/scope.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace tova {

std::size_t Scope::nameHash(std::string_view name) {
    // FNV-1a: names are short, and this is quick for them.
    std::size_t hash = 14695981039346656037ull;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

const ValueRef* Scope::findIn(const NodeRef& tree, std::string_view name, std::size_t hash) {
    const Node* node = tree.get();
    while (node != nullptr) {
        if (hash == node->hash) {
            if (sameText(name, *node->name)) return &node->value;
            return findAmongSameHashes(node, name, hash);
        }
        node = hash < node->hash ? node->left.get() : node->right.get();
    }
    return nullptr;
}

// Two names with the same hash: rare, and then ordered by their texts.
const ValueRef* Scope::findAmongSameHashes(const Node* node, std::string_view name, std::size_t hash) {
    while (node != nullptr) {
        const int side = order(hash, name, *node);
        if (side == 0) return &node->value;
        node = side < 0 ? node->left.get() : node->right.get();
    }
    return nullptr;
}

Ref<const Scope::ArgumentNames> Scope::argumentNames(std::vector<Name> names) {
    // The shapes given so far, by the names' texts (each led by its length);
    // past a bound, a list gets a number of its own, which only costs the
    // lookups of its calls the places found by calls of an equal list.
    static std::unordered_map<std::string, std::uint64_t> shapes;
    constexpr std::size_t mostShapesKept = 4096;
    std::string key;
    bool unusual = false;
    for (const Name& name : names) {
        key.append(std::to_string(name.text->size())).append(":").append(*name.text);
        unusual = unusual || !startsLikeName(*name.text);
    }
    std::uint64_t shape;
    if (auto found = shapes.find(key); found != shapes.end()) {
        shape = found->second;
    } else {
        shape = ++counters_.argumentShapesGiven;
        if (shapes.size() < mostShapesKept) shapes.emplace(std::move(key), shape);
    }
    return Ref<const ArgumentNames>::make(ArgumentNames{std::move(names), shape, unusual});
}

std::uint32_t Scope::layerKey(std::uint64_t below, std::uint64_t shape) {
    // The keys given last, in slots by what they key. A key is never given
    // to two things; one evicted from its slot is given anew, which only
    // costs the lookups it keyed what they found. Once the keys run out,
    // layers go without.
    struct Given {
        std::uint64_t below;
        std::uint64_t shape;
        std::uint32_t key;
    };
    static Given given[256];
    Given& slot = given[((below * 0x9E3779B97F4A7C15ull) ^ (shape * 0xC2B2AE3D27D4EB4Full)) >> 56];
    if (slot.below == below && slot.shape == shape && slot.key != 0) return slot.key;
    if (counters_.layerKeysGiven == ~std::uint32_t(0)) return 0;
    slot = {below, shape, ++counters_.layerKeysGiven};
    return slot.key;
}

bool Scope::layerHiddenBy(const NodeRef& layer, const ArgumentNames& names) {
    for (const Node* node = layer.get(); node != nullptr; node = node->left.get()) {
        bool named = false;
        for (const Name& name : names.names) named = named || (name.hash == node->hash && sameText(*name.text, *node->name));
        if (!named) return false;
    }
    return true;
}

void Scope::foldArguments() {
    if (!isLayer(over_)) return;
    // The arguments in the order given (the chain holds the last first).
    std::vector<const Node*> given;
    for (const Node* node = over_.get(); node != nullptr; node = node->left.get()) given.push_back(node);
    NodeRef tree = over_->right;
    for (auto node = given.rbegin(); node != given.rend(); ++node)
        tree = insert(tree, Key{(*node)->hash, *(*node)->name, &(*node)->name}, (*node)->value);
    over_ = std::move(tree);
    treesChanged();
}

void Scope::bindBelowLayer(const Key& key, ValueRef value) {
    std::uint32_t slot;
    if (nodeInLayer(over_.get(), key.text, key.hash, slot) != nullptr) {
        foldArguments();
        bindKey(key, std::move(value));
        return;
    }
    layOver(insert(over_->right, key, std::move(value)));
}

void Scope::layOver(NodeRef upper) {
    // The layer's first node is made again over the new tree; the trees
    // beneath are new, so the layer shares its key with no other.
    const Node& first = *over_;
    const std::uint64_t belowTrees = ++counters_.treePairsNumbered;
    over_ = NodeRef::make(first.hash, first.name, first.value, first.left, std::move(upper), belowTrees, std::uint32_t(0));
    treesChanged();
}

const ValueRef* Scope::find(std::string_view name, std::size_t hash) const {
    if (over_) {
        const NodeRef* upper = &over_;
        if (isLayer(over_)) {
            std::uint32_t slot;
            if (const Node* node = nodeInLayer(over_.get(), name, hash, slot)) return &node->value;
            upper = &over_->right;
        }
        if (const ValueRef* found = findIn(*upper, name, hash)) return found;
    }
    return findIn(root_, name, hash);
}

inline const ValueRef* Scope::findInLowerAndKeep(std::string_view name, std::size_t hash, LookupCache& cache) const {
    const std::uint64_t lower = serialOf(root_);
    if (cache.lower != lower) {
        cache.lower = lower;
        cache.foundInLower = findIn(root_, name, hash);
    }
    return cache.foundInLower;
}

const ValueRef* Scope::findAndKeep(std::string_view name, std::size_t hash, LookupCache& cache) const {
    // A call's lookup of what the last call of its layer's key found: a
    // leaf, kept apart from the searches below so that it needs no frame.
    if (isLayer(over_)) {
        const Node& first = *over_;
        if (first.layerKey != 0 && cache.layerKey == first.layerKey) {
            const ValueRef* found = cache.slot != noSlot ? argumentInLayer(cache.slot) : cache.foundBelow;
            cache.trees = trees_;
            cache.found = found;
            return found;
        }
    }
    return searchAndKeep(name, hash, cache);
}

const ValueRef* Scope::searchAndKeep(std::string_view name, std::size_t hash, LookupCache& cache) const {
    if (isLayer(over_)) return findInLayered(name, hash, cache);
    const ValueRef* found = over_ ? findIn(over_, name, hash) : nullptr;
    if (found == nullptr) found = findInLowerAndKeep(name, hash, cache);
    cache.trees = trees_;
    cache.found = found;
    return found;
}

inline const ValueRef* Scope::findInLayered(std::string_view name, std::size_t hash, LookupCache& cache) const {
    // (What the last call of the layer's key found is taken in findAndKeep.)
    const Node& first = *over_;
    const ValueRef* found;
    std::uint32_t slot;
    if (const Node* node = nodeInLayer(&first, name, hash, slot)) {
        found = &node->value;
    } else {
        slot = noSlot;
        found = first.right ? findIn(first.right, name, hash) : nullptr;
        if (found == nullptr) found = findInLowerAndKeep(name, hash, cache);
    }
    cache.layerKey = first.layerKey;
    cache.slot = slot;
    cache.foundBelow = slot == noSlot ? found : nullptr;
    cache.trees = trees_;
    cache.found = found;
    return found;
}

bool Scope::rebindBelowTop(const Name& name, ValueRef& value, std::size_t holders) {
    // An argument layer is a chain, not ordered by names: a walk by order
    // could pass a name of the layer and reach a binding it hides.
    if (isLayer(over_)) return false;
    // The top node is held by the Scopes, every node below it by its parent alone.
    const NodeRef* link = &over_;
    while (link->heldBy(link == &over_ ? holders : 1)) {
        const Node& node = **link;
        const int side = order(name.hash, *name.text, node);
        if (side == 0) {
            node.value = std::move(value);
            return true;
        }
        link = side < 0 ? &node.left : &node.right;
    }
    return false;
}

std::size_t Scope::size() const {
    std::size_t count = 0;
    visitBindings([&count](const Node&) { ++count; });
    return count;
}

Scope::NodeRef Scope::makeNode(const Node& like, ValueRef value, NodeRef left, NodeRef right) {
    const int nodeHeight = 1 + std::max(height(left), height(right));
    return NodeRef::make(like.hash, like.name, std::move(value), std::move(left), std::move(right), nodeHeight);
}

// Builds the node from its parts, rotating once or twice where the two sides
// differ in height by two (the most one insertion can cause).
Scope::NodeRef Scope::balance(const Node& like, ValueRef value, NodeRef left, NodeRef right) {
    const int leftHeight = height(left);
    const int rightHeight = height(right);
    if (leftHeight > rightHeight + 1) {
        if (height(left->left) >= height(left->right)) {
            return makeNode(*left, left->value, left->left, makeNode(like, std::move(value), left->right, std::move(right)));
        }
        const NodeRef& pivot = left->right;
        return makeNode(*pivot, pivot->value, makeNode(*left, left->value, left->left, pivot->left),
                        makeNode(like, std::move(value), pivot->right, std::move(right)));
    }
    if (rightHeight > leftHeight + 1) {
        if (height(right->right) >= height(right->left)) {
            return makeNode(*right, right->value, makeNode(like, std::move(value), std::move(left), right->left),
                            right->right);
        }
        const NodeRef& pivot = right->left;
        return makeNode(*pivot, pivot->value, makeNode(like, std::move(value), std::move(left), pivot->left),
                        makeNode(*right, right->value, pivot->right, right->right));
    }
    return makeNode(like, std::move(value), std::move(left), std::move(right));
}

Scope::NodeRef Scope::insert(const NodeRef& node, const Key& key, ValueRef value) {
    if (!node) {
        if (!startsLikeName(key.text)) valueState().unusualNameBound = true;
        Ref<const std::string> name = key.kept != nullptr ? *key.kept : Ref<const std::string>::make(std::string(key.text));
        return NodeRef::make(key.hash, std::move(name), std::move(value), nullptr, nullptr, 1);
    }
    const int side = order(key.hash, key.text, *node);
    if (side == 0) return makeNode(*node, std::move(value), node->left, node->right);
    if (side < 0) return balance(*node, node->value, insert(node->left, key, std::move(value)), node->right);
    return balance(*node, node->value, node->left, insert(node->right, key, std::move(value)));
}

Scope Scope::ofBindings(Binding* first, Binding* last) {
    Scope scope;
    if (first == last) return scope;
    if (last - first == 1) {
        // One binding, as most calls have: one node.
        if (!startsLikeName(*first->name->text)) valueState().unusualNameBound = true;
        scope.root_ = NodeRef::make(first->name->hash, first->name->text, std::move(first->value), nullptr, nullptr, 1);
        scope.treesChanged();
        return scope;
    }
    const auto count = static_cast<std::size_t>(last - first);
    Binding* fewInOrder[fewBindings];
    std::vector<Binding*> manyInOrder(count > fewBindings ? count : 0);
    Binding** inOrder = count > fewBindings ? manyInOrder.data() : fewInOrder;
    const std::size_t kept = orderBindings(first, last, inOrder);
    scope.root_ = buildBalanced(inOrder, inOrder + kept);
    scope.treesChanged();
    return scope;
}

std::size_t Scope::orderBindings(Binding* first, Binding* last, Binding** inOrder) {
    // The order of the trees: hash first, then the text; of one name, the
    // order the bindings were given in. The hashes are read once, and the
    // bindings ordered through their positions, which move cheaply.
    struct Place {
        std::size_t hash;
        std::size_t position;
    };
    const auto before = [first](const Place& a, const Place& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        const std::string& x = *first[a.position].name->text;
        const std::string& y = *first[b.position].name->text;
        if (!sameText(x, y)) return x.compare(y) < 0;
        return a.position < b.position;
    };
    const auto count = static_cast<std::size_t>(last - first);
    Place fewPlaces[fewBindings];
    std::vector<Place> manyPlaces;
    Place* places = fewPlaces;
    if (count > fewBindings) {
        manyPlaces.resize(count);
        places = manyPlaces.data();
    }
    for (std::size_t i = 0; i < count; ++i) places[i] = {first[i].name->hash, i};
    std::sort(places, places + count, before);
    // Of a run of one name, the last binding is kept.
    std::size_t kept = 0;
    for (std::size_t next = 0; next < count; ++next) {
        Binding& binding = first[places[next].position];
        if (next + 1 < count && places[next + 1].hash == places[next].hash &&
            sameText(*binding.name->text, *first[places[next + 1].position].name->text))
            continue;
        if (!startsLikeName(*binding.name->text)) valueState().unusualNameBound = true;
        inOrder[kept++] = &binding;
    }
    return kept;
}

Scope::NodeRef Scope::buildBalanced(Binding** first, Binding** last) {
    Binding** middle = first + (last - first) / 2;
    NodeRef left = first < middle ? buildBalanced(first, middle) : nullptr;
    NodeRef right = middle + 1 < last ? buildBalanced(middle + 1, last) : nullptr;
    const int nodeHeight = 1 + std::max(height(left), height(right));
    Binding& binding = **middle;
    return NodeRef::make(binding.name->hash, binding.name->text, std::move(binding.value), std::move(left),
                              std::move(right), nodeHeight);
}

Scope::NodeRef Scope::buildBalanced(const Entry* first, const Entry* last) {
    const Entry* middle = first + (last - first) / 2;
    NodeRef left = first < middle ? buildBalanced(first, middle) : nullptr;
    NodeRef right = middle + 1 < last ? buildBalanced(middle + 1, last) : nullptr;
    const int nodeHeight = 1 + std::max(height(left), height(right));
    return NodeRef::make(middle->hash, *middle->name, *middle->value, std::move(left), std::move(right), nodeHeight);
}

// The bindings of a small tree (a caller's few own variables) and a call's
// arguments, in the trees' order, as one balanced tree built at once, the
// arguments replacing the bindings of the same name: each node is made once,
// instead of the path to every argument being copied in turn. Null when the
// tree is too tall to gather in place.
Scope::NodeRef Scope::mergedTree(const NodeRef& bottom, const Entry* top, std::size_t count) {
    // A tree of height h has fewer than 2^h nodes.
    constexpr int tallest = 4;
    if (height(bottom) > tallest) return nullptr;
    constexpr std::size_t most = std::size_t(1) << tallest;
    Entry lower[most];
    std::size_t lowerCount = 0;
    visitNodes(bottom, [&](const Node& node) { lower[lowerCount++] = entryOf(node); });
    Entry merged[most + fewBindings];
    std::size_t mergedCount = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < lowerCount && j < count) {
        const Entry& below = lower[i];
        const Entry& above = top[j];
        if (below.hash != above.hash) {
            merged[mergedCount++] = below.hash < above.hash ? lower[i++] : top[j++];
            continue;
        }
        const std::string& belowName = **below.name;
        const std::string& aboveName = **above.name;
        if (sameText(belowName, aboveName)) ++i;
        else if (belowName.compare(aboveName) < 0) merged[mergedCount++] = lower[i++];
        else merged[mergedCount++] = top[j++];
    }
    while (i < lowerCount) merged[mergedCount++] = lower[i++];
    while (j < count) merged[mergedCount++] = top[j++];
    return buildBalanced(merged, merged + mergedCount);
}

// Whether the bindings give every name of the tree.
bool Scope::hiddenBy(const NodeRef& tree, Binding* const* bindings, std::size_t count) {
    bool hidden = true;
    visitNodes(tree, [&](const Node& node) {
        if (!hidden) return;
        hidden = false;
        for (std::size_t i = 0; i < count && !hidden; ++i)
            hidden = bindings[i]->name->hash == node.hash && sameText(*bindings[i]->name->text, *node.name);
    });
    return hidden;
}

Scope Scope::flattened() const {
    if (isLayer(over_)) return folded().flattened();
    if (!over_) return *this;
    Scope flat;
    flat.root_ = root_;
    visitNodes(over_, [&flat](const Node& node) {
        flat.root_ = insert(flat.root_, Key{node.hash, *node.name, &node.name}, node.value);
    });
    flat.treesChanged();
    return flat;
}

Scope overlay(const Scope& base, const Scope& top) {
    if (top.empty() || base.sameTable(top)) return base;
    if (base.empty()) return top;
    if (base.hasArgumentLayer() || top.hasArgumentLayer()) return overlay(base.folded(), top.folded());
    Scope result = base.flattened();
    top.visitBindings([&result](const Scope::Node& node) {
        result.root_ = Scope::insert(result.root_, Scope::Key{node.hash, *node.name, &node.name}, node.value);
    });
    result.treesChanged();
    return result;
}

Scope withArguments(const Scope& base, const Scope& arguments) {
    if (arguments.empty()) return base;
    if (base.hasArgumentLayer() || arguments.hasArgumentLayer())
        return withArguments(base.folded(), arguments.folded());
    Scope result = base;
    if (!arguments.over_) {
        // The arguments can replace the upper tree whole when they hide all
        // of it, as in a function calling itself with the same arguments.
        bool hidden = true;
        Scope::visitNodes(result.over_, [&](const Scope::Node& node) {
            if (hidden && Scope::findIn(arguments.root_, *node.name, node.hash) == nullptr) hidden = false;
        });
        if (hidden) {
            result.over_ = arguments.root_;
            result.treesChanged();
            return result;
        }
    }
    arguments.visitBindings([&result](const Scope::Node& node) {
        result.bindKey(Scope::Key{node.hash, *node.name, &node.name}, node.value);
    });
    return result;
}

Scope withArguments(const Scope& base, Scope::Binding* first, Scope::Binding* last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count > Scope::fewBindings) return withArguments(base, Scope::ofBindings(first, last));
    Scope::Binding* inOrder[Scope::fewBindings];
    return withOrderedArguments(base, inOrder, Scope::orderBindings(first, last, inOrder));
}

Scope withOrderedArguments(const Scope& base, Scope::Binding* const* inOrder, std::size_t kept) {
    if (kept == 0) return base;
    if (base.hasArgumentLayer()) return withOrderedArguments(base.folded(), inOrder, kept);
    Scope::Entry entries[Scope::fewBindings];
    for (std::size_t i = 0; i < kept; ++i) entries[i] = Scope::entryOf(*inOrder[i]);
    Scope result;
    result.root_ = base.root_;
    // The arguments replace the upper tree whole when they hide all of it, as
    // in a function calling itself; else they join the caller's own variables there.
    if (Scope::hiddenBy(base.over_, inOrder, kept)) {
        result.over_ = Scope::buildBalanced(entries, entries + kept);
    } else if (Scope::NodeRef merged = Scope::mergedTree(base.over_, entries, kept)) {
        result.over_ = std::move(merged);
    } else {
        result.over_ = base.over_;
        for (std::size_t i = 0; i < kept; ++i) {
            const Scope::Name& name = *inOrder[i]->name;
            result.over_ = Scope::insert(result.over_, Scope::Key{name.hash, *name.text, &name.text}, inOrder[i]->value);
        }
    }
    result.treesChanged();
    return result;
}

namespace {

[[gnu::noinline]] Scope withArgumentOverFolded(const Scope& base, const Scope::Name& name, ValueRef value) {
    return withArgument(base.folded(), name, std::move(value));
}

} // namespace

Scope withArgument(const Scope& base, const Scope::Name& name, ValueRef value) {
    Scope result;
    result.root_ = base.root_;
    const Scope::Node* over = base.over_.get();
    // The argument replaces the upper tree whole when it hides all of it, as
    // in a function calling itself (an argument layer of that one name over
    // nothing too); else it joins the upper tree.
    if (over == nullptr ||
        (!over->left && !over->right && over->hash == name.hash && Scope::sameText(*over->name, *name.text))) {
        if (!Scope::startsLikeName(*name.text)) valueState().unusualNameBound = true;
        result.over_ = Scope::NodeRef::make(name.hash, name.text, std::move(value), nullptr, nullptr, 1);
    } else {
        if (Scope::isLayer(base.over_)) [[unlikely]] return withArgumentOverFolded(base, name, std::move(value));
        result.over_ = Scope::insert(base.over_, Scope::Key{name.hash, *name.text, &name.text}, std::move(value));
    }
    result.treesChanged();
    return result;
}

Scope::KeptChain Scope::takeKeptChain(LayerSite& site, const ArgumentNames& names) {
    KeptChain kept;
    const std::size_t size = names.names.size() - 1;
    if (!site.chain.unique() || site.chainShape != names.shape || size > fewBindings) return kept;
    // The chain holds the last argument first.
    kept.chain_ = std::move(site.chain);
    kept.size_ = size;
    const Node* node = kept.chain_.get();
    for (std::size_t i = size; i-- > 0; node = node->left.get()) kept.values_[i] = &node->value;
    return kept;
}

Scope withArgumentLayer(const Scope& base, const Scope::ArgumentNames& names, ValueRef* values,
                        Scope::LayerSite& site, Scope::KeptChain& kept) {
    std::uint64_t(&hidingKnown)[2] = site.hidingKnown;
    if (names.unusualName) valueState().unusualNameBound = true;
    Scope::NodeRef below = base.over_;
    std::uint64_t belowTrees = base.trees_;
    if (Scope::isLayer(below)) {
        const std::uint32_t callerKey = below->layerKey;
        if ((callerKey != 0 && hidingKnown[0] == callerKey && hidingKnown[1] == names.shape) ||
            Scope::layerHiddenBy(below, names)) {
            hidingKnown[0] = callerKey;
            hidingKnown[1] = names.shape;
            belowTrees = below->serial;
            below = below->right;
        } else {
            const Scope folded = base.folded();
            below = folded.over_;
            belowTrees = folded.trees_;
        }
    }
    Scope result;
    result.root_ = base.root_;
    const std::size_t count = names.names.size();
    Scope::NodeRef chain;
    if (kept.chain_) {
        // The chain of the site's last call, held by nothing else: the same
        // names in the same order, which take this call's Values. (No Scope
        // holds these nodes, so no remembered lookup points into them.)
        chain = std::move(kept.chain_);
        for (std::size_t i = 0; i < kept.size_; ++i) *kept.values_[i] = std::move(values[i]);
    } else {
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const Scope::Name& name = names.names[i];
            chain = Scope::NodeRef::make(name.hash, name.text, std::move(values[i]), std::move(chain), nullptr,
                                         std::uint64_t(0), std::uint32_t(0));
        }
    }
    site.chain = chain;
    site.chainShape = names.shape;
    const Scope::Name& last = names.names[count - 1];
    result.over_ = Scope::NodeRef::make(last.hash, last.text, std::move(values[count - 1]), std::move(chain),
                                        std::move(below), belowTrees, Scope::layerKey(belowTrees, names.shape));
    result.treesChanged();
    return result;
}

Scope mergePreferring(const Scope& preferred, const Scope& other) {
    if (other.empty() || preferred.sameTable(other)) return preferred;
    if (preferred.empty()) return other;
    if (other.hasArgumentLayer()) return mergePreferring(preferred, other.folded());
    if (!other.over_) {
        // A few names that the preferred side lacks (a run's own new
        // variables beside those it was given) go on top, so that lookups of
        // them stay short; the order of the layers changes nothing then.
        constexpr std::size_t fewNames = 8;
        std::size_t seen = 0;
        bool apart = true;
        Scope::visitNodes(other.root_, [&](const Scope::Node& node) {
            if (apart && (++seen > fewNames || preferred.find(*node.name, node.hash) != nullptr)) apart = false;
        });
        if (apart) {
            // They join the upper tree, beneath the arguments where there is
            // a layer of them (as folding it first and then binding there would give).
            Scope result = preferred;
            const bool layered = Scope::isLayer(result.over_);
            Scope::NodeRef upper = layered ? result.over_->right : result.over_;
            if (!upper) upper = other.root_;
            else
                Scope::visitNodes(other.root_, [&upper](const Scope::Node& node) {
                    upper = Scope::insert(upper, Scope::Key{node.hash, *node.name, &node.name}, node.value);
                });
            if (layered) {
                result.layOver(std::move(upper));
            } else {
                result.over_ = std::move(upper);
                result.treesChanged();
            }
            return result;
        }
    }
    return overlay(other, preferred);
}

} // namespace tova
