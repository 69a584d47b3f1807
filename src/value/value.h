// The Value record: every datum a TOVA program handles at run time.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/ref.h"
#include "support/shared_vector.h"
#include "support/text.h"

namespace tova {

struct Value;
// Only a list's items and a scaffold's members are Values a Value holds.
bool mayHoldOthersOfItsType(const Value& value);

// List items and Scope entries refer to heap Values by reference count, so a
// Value lives exactly as long as some list, Scope or evaluation holds it.
using ValueRef = Ref<Value>;
using Items = SharedVector<ValueRef>;
using MemberMap = std::map<std::string, ValueRef>;

// The members of a scaffold Value, the same shape as a Scope. No operation
// fills them, so the table sits behind one pointer that stays null, which
// keeps every Value cheap to make, copy and drop; a copy shares the table
// until one side changes it.
class Members {
public:
    using const_iterator = MemberMap::const_iterator;

    const_iterator begin() const { return table().begin(); }
    const_iterator end() const { return table().end(); }
    const_iterator find(const std::string& name) const { return table().find(name); }
    std::size_t size() const { return map_ ? map_->size() : 0; }
    bool empty() const { return !map_ || map_->empty(); }
    ValueRef& operator[](const std::string& name);

private:
    const MemberMap& table() const;
    Ref<MemberMap> map_;
};

// The kind of a Value. A script only ever sees it as its name ("integer", ...).
enum class Kind : std::uint8_t { Integer, Float, String, List, Func, Unspecified, Scaffold };

std::string_view kindName(Kind kind);

// An x87 extended-precision number that is copied as plain bytes: Values are
// made, moved and copied all the time, and passing this field through the
// floating-point unit each time costs more than moving two words.
class Extended {
public:
    Extended() { std::memset(bytes_, 0, sizeof bytes_); }
    Extended(long double number) { std::memcpy(bytes_, &number, sizeof bytes_); }
    Extended(const Extended& other) { std::memcpy(bytes_, other.bytes_, sizeof bytes_); }
    // Zero, as a default Extended is.
    void clear() { std::memset(bytes_, 0, sizeof bytes_); }
    Extended& operator=(const Extended& other) {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        return *this;
    }
    // Whether every byte is zero, as in a Value made afresh.
    bool isZero() const {
        static constexpr unsigned char zero[significantBytes] = {};
        return std::memcmp(bytes_, zero, sizeof bytes_) == 0;
    }
    operator long double() const {
        long double number;
        std::memcpy(&number, bytes_, sizeof bytes_);
        return number;
    }

private:
    // The bytes that carry the number: the x87 format's ten, the rest of a
    // long double being padding. Only ever read and written through memcpy,
    // so it needs no alignment of its own, which keeps a Value at 64 bytes.
    static constexpr std::size_t significantBytes =
        std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);
    unsigned char bytes_[significantBytes];
};

// Only the payload of the Value's own kind is meaningful; the other payloads
// keep whatever they held before a conversion, and some operators read them.
struct Value {
    Text text;                         // "string" and "func" payload
    SharedVector<std::string> argNames; // parameter names of a func
    std::int64_t integer = 0;          // "integer" payload
    Items items;                       // "list" payload; the elements are shared
    Members members;                   // "scaffold" payload; never filled
    Extended floating;                 // "float" payload, x87 extended precision
    Kind type = Kind::Unspecified;
};
static_assert(sizeof(Value) <= 64, "a Value stays within one cache line");

inline bool mayHoldOthersOfItsType(const Value& value) { return !value.items.empty() || !value.members.empty(); }

inline Value makeInteger(std::int64_t number) {
    Value value;
    value.type = Kind::Integer;
    value.integer = number;
    return value;
}
inline Value makeFloat(long double number) {
    Value value;
    value.type = Kind::Float;
    value.floating = number;
    return value;
}
// Whether the Value holds nothing but its number (a conversion can leave a
// text, items or parameter names behind in a Value of another kind).
inline bool holdsOnlyNumber(const Value& value) {
    return value.text.empty() && value.argNames.empty() && value.items.empty() && value.members.empty();
}

// Makes the Value the integer `number`, exactly as assigning makeInteger(number)
// would, without making a Value when it holds nothing but a number.
void replaceWithInteger(Value& value, std::int64_t number);
inline void setInteger(Value& value, std::int64_t number) {
    if (!holdsOnlyNumber(value)) return replaceWithInteger(value, number);
    value.type = Kind::Integer;
    value.integer = number;
    value.floating.clear();
}
// The same for a float: the Value becomes makeFloat(number).
void replaceWithFloat(Value& value, long double number);
inline void setFloat(Value& value, long double number) {
    if (!holdsOnlyNumber(value)) return replaceWithFloat(value, number);
    value.type = Kind::Float;
    value.integer = 0;
    value.floating = number;
}
Value makeString(Text text);
// The string of one character. The texts of the 256 characters are made
// once and shared: a text's bytes never change. They lie in one array, in
// the order of the bytes, so a caller setting many reads the array once.
const Text& characterText(char c);
inline const Text* characterTexts() { return &characterText(0); }
Value makeCharacter(char c);
// Makes the Value the string of one character, exactly as assigning
// makeCharacter(c) would; a string that holds nothing but its text only
// takes the character's text.
void replaceWithCharacter(Value& value, char c);
inline void setCharacter(Value& value, char c, const Text* characters) {
    if (value.type != Kind::String || value.integer != 0 || !value.floating.isZero() || !value.argNames.empty() ||
        !value.items.empty() || !value.members.empty())
        return replaceWithCharacter(value, c);
    value.text = characters[static_cast<unsigned char>(c)];
}
inline void setCharacter(Value& value, char c) { setCharacter(value, c, characterTexts()); }
Value makeList(Items items = {});
Value makeFunc(Text text);

// A new heap Value holding a copy of the given one.
ValueRef share(Value value);
// The same as share(makeInteger(number)), made in its place.
ValueRef shareInteger(std::int64_t number);
// The same as share(makeFloat(number)), made in its place.
ValueRef shareFloat(long double number);

} // namespace tova
