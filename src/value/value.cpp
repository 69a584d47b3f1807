#include "value/value.h"

#include <array>
#include <utility>

namespace tova {

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::List: return "list";
    case Kind::Func: return "func";
    case Kind::Scaffold: return "scaffold";
    case Kind::Unspecified: break;
    }
    return "unspecified";
}

Value makeString(Text text) {
    Value value;
    value.type = Kind::String;
    value.text = std::move(text);
    return value;
}

Value makeCharacter(char c) {
    static const std::array<Text, 256> characters = [] {
        std::array<Text, 256> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = Text(std::string(1, static_cast<char>(i)));
        return texts;
    }();
    return makeString(characters[static_cast<unsigned char>(c)]);
}

Value makeList(Items items) {
    Value value;
    value.type = Kind::List;
    value.items = std::move(items);
    return value;
}

Value makeFunc(Text text) {
    Value value;
    value.type = Kind::Func;
    value.text = std::move(text);
    return value;
}

const MemberMap& Members::table() const {
    static const MemberMap none;
    return map_ ? *map_ : none;
}

ValueRef& Members::operator[](const std::string& name) {
    if (!map_) map_ = Ref<MemberMap>::make();
    else if (!map_.unique()) map_ = Ref<MemberMap>::make(*map_);
    return (*map_)[name];
}

// Out of line: the Value made here would otherwise take room in the frame of
// every caller of setInteger.
void replaceWithInteger(Value& value, std::int64_t number) { value = makeInteger(number); }

ValueRef share(Value value) { return ValueRef::make(std::move(value)); }

namespace {

// The items waiting to be dropped while a release is under way on this
// thread; null when none is. Releasing a Value may release the Values it
// holds, and theirs: instead of recursing, each release hands its items to
// the one under way, which drops them one at a time.
thread_local std::vector<ValueRef>* itemsToDrop = nullptr;

} // namespace

void Value::releaseItems(Items& items) {
    std::vector<ValueRef> taken;
    // Items other holders share stay alive with them: nothing deeper is released now.
    if (!items.takeIfAlone(taken)) return;
    if (itemsToDrop != nullptr) {
        for (ValueRef& item : taken) itemsToDrop->push_back(std::move(item));
        return;
    }
    itemsToDrop = &taken;
    while (!taken.empty()) {
        // Dropping the last item may release a Value, whose items join `taken`.
        ValueRef last = std::move(taken.back());
        taken.pop_back();
    }
    itemsToDrop = nullptr;
}

} // namespace tova
