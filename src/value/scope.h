// Scopes: the name tables every evaluation and every run works with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/fast_paths.h"
#include "support/ref.h"
#include "value/value.h"
#include "value/value_state.h"

namespace tova {

// What every Scope of the process shares: the numbers given so far to tree
// nodes, to pairs of trees, to lists of argument names and to argument
// layers. A number is never given twice in the process, whichever
// interpreter asks, so a remembered lookup can trust it: like an address, it
// cannot be mistaken for one given elsewhere. (Whether an unusual name was
// bound is each interpreter's own: ValueState.)
struct ScopeCounters {
    std::uint64_t serialsGiven = 0;
    std::uint64_t treePairsNumbered = 0;
    std::uint64_t argumentShapesGiven = 0;
    std::uint32_t layerKeysGiven = 0;
};

// Maps a variable name to a shared Value. Copying a Scope copies the bindings,
// never the Values: a change made in place shows through every copy, while a
// name bound in one copy stays out of the others.
//
// Scopes are copied all the time (every run, block, call and evaluation works
// on its own copy), so a Scope is made of persistent balanced trees: a copy
// shares all nodes and costs two increments, and binding a name copies only
// the path to it. Laying one Scope over another, as every call does with its
// arguments, keeps both trees as they are: the upper one is searched first.
//
// Names are kept in the order of their hashes, so that a lookup compares
// numbers rather than texts; code that looks a name up again and again keeps
// its hash (`nameHash`).
//
// A user function's call lays its arguments over the calling Scope as a
// chain of nodes in place of the upper tree, the last argument first, the
// upper tree hanging from that node (an argument layer): made without
// ordering or balancing anything. A lookup searches the layer first, a new
// name is bound beneath it, and any other operation first folds the layer
// into the upper tree, which gives the tree binding the arguments one after
// the other there would.
class Scope {
    struct Node;  // a binding in one of the trees (below)

public:
    // Copies are made and dropped everywhere, often in hot code: kept inline.
    Scope() = default;
    Scope(const Scope&) = default;
    Scope(Scope&&) = default;
    Scope& operator=(const Scope&) = default;
    Scope& operator=(Scope&&) = default;
    [[gnu::always_inline]] ~Scope() {}

    // A name kept with its hash, for names bound again and again.
    struct Name {
        Ref<const std::string> text;
        std::size_t hash;
    };
    static Name makeName(const std::string& text) { return {Ref<const std::string>::make(text), nameHash(text)}; }

    // The names a call binds its arguments to, in the order of the arguments
    // (of two alike, the later wins). Lists of the same names get the same
    // shape number, so that where a lookup found a name among one call's
    // arguments holds for the next call's (see LookupCache).
    struct ArgumentNames {
        std::vector<Name> names;
        std::uint64_t shape;
        bool unusualName;  // some name does not start like one (startsLikeName)
    };
    static Ref<const ArgumentNames> argumentNames(std::vector<Name> names);

    // The reference bound to `name`, or null when the Scope lacks it.
    const ValueRef* find(std::string_view name) const { return find(name, nameHash(name)); }
    const ValueRef* find(std::string_view name, std::size_t hash) const;
    // Adds the name or rebinds it.
    void bind(std::string_view name, ValueRef value) { bind(name, nameHash(name), std::move(value)); }
    void bind(std::string_view name, std::size_t hash, ValueRef value) {
        bindKey(Key{hash, name, nullptr}, std::move(value));
    }
    void bind(const Name& name, ValueRef value) { bindKey(Key{name.hash, *name.text, &name.text}, std::move(value)); }
    // The same, laid over the bindings there are: they keep their trees, so
    // what was found among them stays found (see LookupCache).
    void bindOnTop(std::string_view name, std::size_t hash, ValueRef value) {
        bindKeyOnTop(Key{hash, name, nullptr}, std::move(value));
    }
    void bindOnTop(const Name& name, ValueRef value) {
        bindKeyOnTop(Key{name.hash, *name.text, &name.text}, std::move(value));
    }

    static std::size_t nameHash(std::string_view name);

    // Gives the binding of `name` in the upper tree the Value `value`, in its
    // node, when every node on the way to it is held by this Scope alone (or
    // by it and `copy`, a copy of it that is to see the change too): no other
    // Scope can see the change. The trees keep their number, as they bind
    // the same names in the same nodes, so every lookup remembered in them
    // still finds the right place. False, changing nothing, otherwise.
    bool rebindInPlace(const Name& name, ValueRef& value, const Scope* copy = nullptr) {
        if (!fastPaths()) return false;
        const std::size_t holders = copy != nullptr && copy->sameTable(*this) ? 2 : 1;
        // Mostly the name is the upper tree's one node, laid with this very name.
        if (over_.heldBy(holders) && over_->name == name.text) {
            over_->value = std::move(value);
            return true;
        }
        return rebindBelowTop(name, value, holders);
    }

    // A binding of a Scope made at once.
    struct Binding {
        const Name* name;
        ValueRef value;
    };
    // The Scope that binding them one after the other would give (of two
    // with the same name, the later wins), built at once: each node is made
    // once, in a balanced tree, instead of along every insertion's path. The
    // bindings' Values are taken.
    static Scope ofBindings(Binding* first, Binding* last);
    // Up to this many bindings made at once are ordered in place.
    static constexpr std::size_t fewBindings = 16;
    // Puts the bindings in the order of the trees, keeping of one name the
    // last given, and gives their number. The order depends on the names
    // alone, so code that binds the same names again and again can keep it.
    static std::size_t orderBindings(Binding* first, Binding* last, Binding** inOrder);

    // What a call site that lays argument layers keeps from one call to the
    // next (see withArgumentLayer): the last pair (calling Scope's layer key,
    // names' shape) found to hide the caller's layer, and the chain of nodes
    // beneath its last layer's first node, with the shape of its names. Once
    // the call is over the site holds the chain alone, and the next call of
    // the same names gives its nodes new Values rather than making new ones.
    struct LayerSite {
        std::uint64_t hidingKnown[2] = {};
        std::uint64_t chainShape = 0;
        Ref<const Node> chain;
    };
    // A site's chain taken for a call of the same names (takeKeptChain),
    // apart from the site while the arguments run, so that an argument that
    // calls the same site again cannot take it too. The old Value of
    // argument i (below the last) is reachable from here alone when it is
    // held once: it may become the new Value, changed in place.
    class KeptChain {
    public:
        ValueRef* oldValue(std::size_t i) { return i < size_ ? values_[i] : nullptr; }

    private:
        friend class Scope;
        friend Scope withArgumentLayer(const Scope& base, const ArgumentNames& names, ValueRef* values,
                                       LayerSite& site, KeptChain& kept);
        Ref<const Node> chain_;
        std::size_t size_ = 0;
        ValueRef* values_[fewBindings];
    };
    // Empty when the site keeps no chain of these names that it holds alone.
    static KeptChain takeKeptChain(LayerSite& site, const ArgumentNames& names);

    // What one place in the code found when it last looked a name up, and in
    // which pair of trees. Trees never change, so the same trees give the same
    // answer. The lower tree's answer is kept apart (by the tree's serial
    // number: every node gets its own, never given again), as calls lay new
    // upper trees over the same lower one.
    //
    // A call's Scope is new trees every call, but its lookups mostly find
    // what the last call of the same names over the same trees found: the
    // place among the arguments (`slot`), or what lies beneath them
    // (`foundBelow`). That is kept too, by the layer's key (layerKey).
    static constexpr std::uint32_t noSlot = ~std::uint32_t(0);
    struct LookupCache {
        std::uint64_t trees = 0;
        const ValueRef* found = nullptr;
        std::uint64_t lower = 0;
        const ValueRef* foundInLower = nullptr;
        std::uint32_t layerKey = 0;
        std::uint32_t slot = noSlot;
        const ValueRef* foundBelow = nullptr;
    };
    // What the cache found, when it last looked in these very trees; false
    // (nothing looked up) when it is of other trees.
    bool remembered(const LookupCache& cache, const ValueRef*& found) const {
        if (!fastPaths() || cache.trees != trees_) return false;
        found = cache.found;
        return true;
    }
    const ValueRef* find(std::string_view name, std::size_t hash, LookupCache& cache) const {
        // The plain rule: a search of the trees, every time.
        if (!fastPaths()) return find(name, hash);
        if (const ValueRef* found; remembered(cache, found)) return found;
        // A call's last argument is a new upper node every time; it is
        // found here at once (and kept, for a name laid on top again and
        // again in the same trees, as each's element is).
        if (over_ && over_->hash == hash && sameText(name, *over_->name)) {
            cache.trees = trees_;
            cache.found = &over_->value;
            return cache.found;
        }
        return findAndKeep(name, hash, cache);
    }

    // Names almost always start with a letter. Until some Scope binds a name
    // that does not (list statements can bind any text), a token such as 42
    // or "text" cannot be a variable anywhere, and its lookup can be skipped.
    static bool startsLikeName(std::string_view name) {
        if (name.empty()) return false;
        const char c = name.front();
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    // Whether any Scope of the interpreter under way has (a Scope belongs to
    // the interpreter it was made for).
    static bool anyUnusualNameBound() { return valueState().unusualNameBound; }

    bool empty() const { return !root_ && !over_; }
    // Whether the Scope has a call's arguments laid as a layer (see withArgumentLayer).
    bool hasArgumentLayer() const { return isLayer(over_); }
    // The same bindings with the argument layer folded into the upper tree.
    Scope folded() const {
        Scope scope = *this;
        scope.foldArguments();
        return scope;
    }
    // The same bindings in one tree.
    Scope flattened() const;
    std::size_t size() const;
    // Whether both Scopes are the very same table (nothing bound since one was copied from the other).
    bool sameTable(const Scope& other) const { return root_ == other.root_ && over_ == other.over_; }

    // Visits every binding, in no particular order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        visitBindings([&visit](const Node& node) { visit(*node.name, node.value); });
    }

private:
    using NodeRef = Ref<const Node>;
    struct Node {
        // Made right in its box (see Ref::make), never moved there.
        Node(std::size_t hash, Ref<const std::string> name, ValueRef value, NodeRef left, NodeRef right, int height)
            : hash(hash), name(std::move(name)), value(std::move(value)), left(std::move(left)), right(std::move(right)),
              height(height) {}
        // A node of an argument layer, which takes no serial number of its own.
        Node(std::size_t hash, Ref<const std::string> name, ValueRef value, NodeRef left, NodeRef right,
             std::uint64_t belowTrees, std::uint32_t layerKey)
            : hash(hash), name(std::move(name)), value(std::move(value)), left(std::move(left)), right(std::move(right)),
              height(0), layerKey(layerKey), serial(belowTrees) {}
        std::size_t hash;
        Ref<const std::string> name;
        mutable ValueRef value;  // changed only by rebindInPlace, in a node no other Scope holds
        NodeRef left;
        NodeRef right;
        int height;
        std::uint32_t layerKey;  // of an argument layer's first node only (it fills the padding)
        std::uint64_t serial = ++counters_.serialsGiven;
    };
    // What a binding is looked up or placed by; the name's text is kept in a
    // node of its own only when a new node needs it.
    struct Key {
        std::size_t hash;
        std::string_view text;
        const Ref<const std::string>* kept;
    };

    template <typename Visit>
    static void visitNodes(const NodeRef& node, Visit&& visit) {
        if (!node) return;
        visitNodes(node->left, visit);
        visit(*node);
        visitNodes(node->right, visit);
    }

    // Every binding in effect: those of the upper tree, then those of the
    // lower one that the upper tree does not hide.
    template <typename Visit>
    void visitBindings(Visit&& visit) const {
        if (isLayer(over_)) return folded().visitBindings(visit);
        visitNodes(over_, visit);
        visitNodes(root_, [this, &visit](const Node& node) {
            if (!over_ || findIn(over_, *node.name, node.hash) == nullptr) visit(node);
        });
    }
    void bindKeyOnTop(const Key& key, ValueRef value) {
        // Where a binding lies serves only remembered lookups; the plain rule binds.
        if (!fastPaths()) return bindKey(key, std::move(value));
        if (isLayer(over_)) return bindBelowLayer(key, std::move(value));
        if (!root_) return bindKey(key, std::move(value));
        over_ = insert(over_, key, std::move(value));
        treesChanged();
    }
    void bindKey(const Key& key, ValueRef value) {
        if (isLayer(over_)) return bindBelowLayer(key, std::move(value));
        if (over_) over_ = insert(over_, key, std::move(value));
        else root_ = insert(root_, key, std::move(value));
        treesChanged();
    }

    bool rebindBelowTop(const Name& name, ValueRef& value, std::size_t holders);
    static const ValueRef* findIn(const NodeRef& tree, std::string_view name, std::size_t hash);
    [[gnu::noinline]] static const ValueRef* findAmongSameHashes(const Node* node, std::string_view name,
                                                                 std::size_t hash);
    static std::uint64_t serialOf(const NodeRef& tree) { return tree ? tree->serial : 0; }
    const ValueRef* findAndKeep(std::string_view name, std::size_t hash, LookupCache& cache) const;
    [[gnu::noinline]] const ValueRef* searchAndKeep(std::string_view name, std::size_t hash, LookupCache& cache) const;
    const ValueRef* findInLowerAndKeep(std::string_view name, std::size_t hash, LookupCache& cache) const;
    const ValueRef* findInLayered(std::string_view name, std::size_t hash, LookupCache& cache) const;

    // The argument layer: a chain of nodes of height 0 linked by `left`, the
    // last argument first; that first node also holds the upper tree beneath
    // the layer in `right`, the number of the trees beneath in `serial`, and
    // the layer's key: layers of one key have the same names over the same
    // trees (0: a layer that shares its key with none).
    static bool isLayer(const NodeRef& node) { return node && node->height == 0; }
    // The node of the layer from `node` on that binds the name, and in `slot`
    // its place from there; null when none does.
    static const Node* nodeInLayer(const Node* node, std::string_view name, std::size_t hash, std::uint32_t& slot) {
        for (slot = 0; node != nullptr; node = node->left.get(), ++slot)
            if (node->hash == hash && sameText(name, *node->name)) return node;
        return nullptr;
    }
    const ValueRef* argumentInLayer(std::size_t slot) const {
        const Node* node = over_.get();
        for (; slot > 0; --slot) node = node->left.get();
        return &node->value;
    }
    static std::uint32_t layerKey(std::uint64_t below, std::uint64_t shape);
    // Whether every name of the layer is one of `names`, which so hide it all.
    static bool layerHiddenBy(const NodeRef& layer, const ArgumentNames& names);
    // Lays the arguments into the upper tree, as binding them there one after the other would.
    [[gnu::noinline]] void foldArguments();
    // Binds a name in the upper tree beneath the argument layer, which stays
    // (a name of the layer's own is bound after folding it).
    [[gnu::noinline]] void bindBelowLayer(const Key& key, ValueRef value);
    // Gives the argument layer the upper tree `upper` beneath it.
    void layOver(NodeRef upper);

    // Gives the Scope's pair of trees a new number; called whenever either changes.
    void treesChanged() { trees_ = ++counters_.treePairsNumbered; }
    static int height(const NodeRef& node) { return node ? node->height : 0; }
    static NodeRef makeNode(const Node& like, ValueRef value, NodeRef left, NodeRef right);
    static NodeRef balance(const Node& like, ValueRef value, NodeRef left, NodeRef right);
    static NodeRef insert(const NodeRef& node, const Key& key, ValueRef value);
    static NodeRef buildBalanced(Binding** first, Binding** last);
    // A binding to be made into a node, taken from a node or from a Binding.
    struct Entry {
        std::size_t hash;
        const Ref<const std::string>* name;
        const ValueRef* value;
    };
    static Entry entryOf(const Node& node) { return {node.hash, &node.name, &node.value}; }
    static Entry entryOf(const Binding& binding) { return {binding.name->hash, &binding.name->text, &binding.value}; }
    static NodeRef buildBalanced(const Entry* first, const Entry* last);
    static NodeRef mergedTree(const NodeRef& bottom, const Entry* top, std::size_t count);
    static bool hiddenBy(const NodeRef& tree, Binding* const* bindings, std::size_t count);
    // Hash first, then the text.
    static int order(std::size_t hash, std::string_view name, const Node& node) {
        if (hash != node.hash) return hash < node.hash ? -1 : 1;
        const std::string& text = *node.name;
        if (sameText(name, text)) return 0;
        return name.compare(text);
    }
    // Names are short: comparing them a word at a time beats a call to memcmp.
    // (Text's own comparison, made for texts of any length, measured dearer
    // in the lookups here.)
    [[gnu::always_inline]] static bool sameText(std::string_view a, std::string_view b) {
        const std::size_t size = a.size();
        if (size != b.size()) return false;
        const char* x = a.data();
        const char* y = b.data();
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8)
            if (loadWord<std::uint64_t>(x + i) != loadWord<std::uint64_t>(y + i)) return false;
        if (i + 4 <= size) {
            if (loadWord<std::uint32_t>(x + i) != loadWord<std::uint32_t>(y + i)) return false;
            i += 4;
        }
        for (; i < size; ++i)
            if (x[i] != y[i]) return false;
        return true;
    }

    friend Scope overlay(const Scope& base, const Scope& top);
    friend Scope withArguments(const Scope& base, const Scope& arguments);
    friend Scope withArgument(const Scope& base, const Name& name, ValueRef value);
    friend Scope withArguments(const Scope& base, Binding* first, Binding* last);
    friend Scope withOrderedArguments(const Scope& base, Binding* const* inOrder, std::size_t count);
    friend Scope mergePreferring(const Scope& preferred, const Scope& other);
    friend Scope withArgumentLayer(const Scope& base, const ArgumentNames& names, ValueRef* values, LayerSite& site,
                                   KeptChain& kept);

    NodeRef root_;
    NodeRef over_;  // bindings laid over root_, searched first
    // The number of this pair of trees: copies share it, and a changed pair
    // gets a new one; 0 is the pair of empty trees.
    std::uint64_t trees_ = 0;
    static inline ScopeCounters counters_;
};

// The Value bound to `name`, or null when the Scope lacks it.
inline Value* findBinding(const Scope& scope, std::string_view name) {
    const ValueRef* found = scope.find(name);
    return found != nullptr ? found->get() : nullptr;
}
inline Value* findBinding(const Scope& scope, std::string_view name, std::size_t hash) {
    const ValueRef* found = scope.find(name, hash);
    return found != nullptr ? found->get() : nullptr;
}

// Every binding of `base`, with the bindings of `top` replacing those of the same name.
Scope overlay(const Scope& base, const Scope& top);

// `base` with a call's `arguments` laid over it. Unlike `overlay`, it keeps
// the arguments apart from the large calling Scope, which makes a call cheap.
Scope withArguments(const Scope& base, const Scope& arguments);

// The same for a call's arguments given as bindings (of two with the same
// name, the later wins), and for a call of one argument, as most calls are,
// without making the table of arguments first.
Scope withArguments(const Scope& base, Scope::Binding* first, Scope::Binding* last);
Scope withArgument(const Scope& base, const Scope::Name& name, ValueRef value);
// The same for at most Scope::fewBindings arguments put in order already (Scope::orderBindings).
Scope withOrderedArguments(const Scope& base, Scope::Binding* const* inOrder, std::size_t count);

// `base` with a call's arguments laid over it as a layer: `values[i]` (taken)
// bound to `names.names[i]`, the later of two alike winning. The caller's own
// argument layer is dropped when these names hide it all, as in a function
// calling itself (the trees beneath stay, and what lookups found in them),
// else folded into the tree beneath; `site` is what the call site keeps
// between calls (see Scope::LayerSite), `kept` the chain taken from it.
Scope withArgumentLayer(const Scope& base, const Scope::ArgumentNames& names, ValueRef* values,
                        Scope::LayerSite& site, Scope::KeptChain& kept);
// The same for a site whose chain is not taken.
inline Scope withArgumentLayer(const Scope& base, const Scope::ArgumentNames& names, ValueRef* values,
                               Scope::LayerSite& site) {
    Scope::KeptChain kept = Scope::takeKeptChain(site, names);
    return withArgumentLayer(base, names, values, site, kept);
}

// Every binding of `preferred`, and those of `other` whose names it lacks.
Scope mergePreferring(const Scope& preferred, const Scope& other);

} // namespace tova
