// The Value record: every datum a TOVA program handles at run time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "value/ref.h"

namespace tova {

struct Value;

// List items and Scope entries refer to heap Values by reference count, so a
// Value lives exactly as long as some list, Scope or evaluation holds it.
using ValueRef = Ref<Value>;
using Items = std::vector<ValueRef>;
using Members = std::map<std::string, ValueRef>;

// The kind of a Value. A script only ever sees it as its name ("integer", ...).
enum class Kind : std::uint8_t { Integer, Float, String, List, Func, Unspecified, Scaffold };

std::string_view kindName(Kind kind);

// Only the payload of the Value's own kind is meaningful; the other payloads
// keep whatever they held before a conversion, and some operators read them.
struct Value {
    std::string text;                  // "string" and "func" payload
    std::vector<std::string> argNames; // parameter names of a func
    std::int64_t integer = 0;          // "integer" payload
    long double floating = 0;          // "float" payload, x87 extended precision
    Items items;                       // "list" payload; the elements are shared
    Members members;                   // "scaffold" payload; never filled
    Kind type = Kind::Unspecified;
};

Value makeInteger(std::int64_t number);
Value makeFloat(long double number);
Value makeString(std::string text);
Value makeList(Items items = {});
Value makeFunc(std::string text);

// A new heap Value holding a copy of the given one.
ValueRef share(Value value);

} // namespace tova
