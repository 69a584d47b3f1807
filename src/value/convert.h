// Conversion between kinds, number readings, text rendering and equality.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.h"
#include "value/value_state.h"

namespace tova {

// Turns a Value into the kind named by `target`. Only the target payload and
// the kind change; a name that is no kind (or "list") returns the Value as it is.
Value convertValue(Value value, std::string_view target);

std::string toText(const Value& value);

// The number readings of the other kinds.
std::int64_t integerOfOtherKind(const Value& value);
long double floatOfOtherKind(const Value& value);

// An integer passes through single precision on its way to a float, so it
// keeps 24 significant bits.
inline float integerAsFloat(std::int64_t number) { return static_cast<float>(number); }

// How numbers compare, for `==`, `!=`, `<`, `<=`, `>`, `>=` and every
// equality test (`where`, equality of lists): two integers by their 64-bit
// values, exactly; every other pair through their float readings (toFloat),
// so an integer beside a float or a numeric text keeps 24 significant bits.
inline bool comparedAsIntegers(const Value& left, const Value& right) {
    return left.type == Kind::Integer && right.type == Kind::Integer;
}

// Numbers are read from numbers most of the time; that case stays inline.
inline std::int64_t toInteger(const Value& value) {
    return value.type == Kind::Integer ? value.integer : integerOfOtherKind(value);
}
inline long double toFloat(const Value& value) {
    if (value.type == Kind::Float) return value.floating;
    if (value.type == Kind::Integer) return integerAsFloat(value.integer);
    return floatOfOtherKind(value);
}
Items toList(const Value& value);

// strtol in base 10, limited to 32 bits; throws std::invalid_argument or
// std::out_of_range carrying "stoi", as failures of the kinds TextNotANumber
// and IntegerOutOfRange with the text as their subject (support/failure.h).
std::int32_t readInteger(const std::string& text);
// strtof (single precision); throws std::invalid_argument or std::out_of_range
// carrying "stof", range errors of underflow included, as failures of the
// kinds TextNotANumber and FloatOutOfRange.
float readFloat(const std::string& text);

// A number written in code or list text: with a "." anywhere, a float read by
// readFloat; otherwise an integer read by readInteger. A token that is no
// number fails as TokenNotANumber.
Value readNumber(const std::string& token);

bool isNumeric(const Value& value);
bool valuesEqual(const Value& left, const Value& right);
// The position of the first item equal to `needle` (the item on the left),
// or the number of items when none is.
std::size_t positionOfEqual(const Items& items, const Value& needle);

// "%Lf" in the C locale.
std::string renderFloat(long double number);
// [1 ,a ,[2, "b"]]: the conversion of a list to "func".
std::string renderFuncList(const Items& items);

} // namespace tova
