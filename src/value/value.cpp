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

const Text& characterText(char c) {
    static const std::array<Text, 256> characters = [] {
        std::array<Text, 256> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = Text(std::string(1, static_cast<char>(i)));
        return texts;
    }();
    return characters[static_cast<unsigned char>(c)];
}

Value makeCharacter(char c) { return makeString(characterText(c)); }

void replaceWithCharacter(Value& value, char c) { value = makeCharacter(c); }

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
void replaceWithFloat(Value& value, long double number) { value = makeFloat(number); }

ValueRef share(Value value) { return ValueRef::make(std::move(value)); }

ValueRef shareInteger(std::int64_t number) {
    ValueRef made = ValueRef::make();
    made->type = Kind::Integer;
    made->integer = number;
    return made;
}

ValueRef shareFloat(long double number) {
    ValueRef made = ValueRef::make();
    made->type = Kind::Float;
    made->floating = number;
    return made;
}

#if TOVA_ADDRESS_SANITIZER
namespace {

// Values that hold each other, such as a list that holds itself, are never
// released by their reference counts: they stay until the program ends,
// which is no fault. The leak checker of a build under the sanitizers would
// report them, though, among the real leaks it is there to find. So such a
// build empties every Value still alive once the program is over, which
// releases exactly what only such Values held. (Constructed before anything
// that holds Values, this is destroyed after all of them.)
struct HeldValuesReleasedAtExit {
    ~HeldValuesReleasedAtExit() {
        std::vector<ValueRef> live = ValueRef::liveObjects();
        for (const ValueRef& value : live) {
            value->items.clear();
            value->members = Members();
        }
    }
} heldValuesReleasedAtExit;

} // namespace
#endif

} // namespace tova
