#include "value/convert.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "support/stack.h"

namespace tova {

namespace {

// Lists that hold the same sub-list many times over render it again each
// time, so a few dozen levels of them can spell a text of astronomical
// length; such a rendering stops with an error once it passes this size.
constexpr std::size_t longestRendering = std::size_t(128) << 20;

// A rendering under way: the text so far, and the list Values on the path
// from the outermost list down to the one being written. A list that
// contains itself through shared elements shows its inner occurrence as
// "[...]", so rendering (and therefore equality) always ends.
struct Rendering {
    std::string text;
    // The path, and beyond its first few lists, the same lists as a set,
    // where looking one up stays quick however deep the path goes.
    std::vector<const Value*> path;
    std::unordered_set<const Value*> deepPath;
    static constexpr std::size_t shallow = 16;

    // False when the list is on the path already.
    bool enter(const Value* list) {
        const auto shallowEnd = path.begin() + static_cast<std::ptrdiff_t>(std::min(path.size(), shallow));
        if (std::find(path.begin(), shallowEnd, list) != shallowEnd) return false;
        if (path.size() >= shallow && !deepPath.insert(list).second) return false;
        path.push_back(list);
        return true;
    }
    void leave() {
        if (path.size() > shallow) deepPath.erase(path.back());
        path.pop_back();
    }
};

void renderListOn(const Items& items, Rendering& rendering, bool funcForm);

void renderOn(const Value& value, Rendering& rendering) {
    switch (value.type) {
    case Kind::String:
    case Kind::Func: rendering.text += value.text.str(); break;
    case Kind::Integer: {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value.integer);
        rendering.text.append(digits, written.ptr);
        break;
    }
    case Kind::Float: rendering.text += renderFloat(value.floating); break;
    case Kind::List: renderListOn(value.items, rendering, false); break;
    default: break;
    }
}

void renderElement(const ValueRef& element, Rendering& rendering, bool quoteStrings) {
    if (element->type == Kind::String && quoteStrings) {
        rendering.text += '"';
        rendering.text += element->text.str();
        rendering.text += '"';
    } else if (element->type != Kind::List) {
        renderOn(*element, rendering);
    } else if (!rendering.enter(element.get())) {
        rendering.text += "[...]";
    } else {
        renderListOn(element->items, rendering, false);
        rendering.leave();
    }
}

void renderListOn(const Items& items, Rendering& rendering, bool funcForm) {
    // Lists nest as deeply as a script builds them; the stack guard ends a
    // rendering deeper than the native stack allows with a clear error.
    checkStackDepth();
    std::string& text = rendering.text;
    text += '[';
    for (const ValueRef& element : items) {
        renderElement(element, rendering, !funcForm);
        text += funcForm ? " ," : ", ";
        if (text.size() > longestRendering)
            throw std::length_error("the text of this list would be longer than " +
                                    std::to_string(longestRendering >> 20) + " MiB");
    }
    if (!items.empty()) text.resize(text.size() - 2);
    text += ']';
}

std::string rendered(const Value& value) {
    Rendering rendering;
    renderOn(value, rendering);
    return std::move(rendering.text);
}

// Truncation toward zero into 32 bits; out of range, infinite and NaN give the
// smallest 32-bit number, as the processor's own conversion does.
std::int32_t truncateToInt32(long double number) {
    long double truncated = std::trunc(number);
    if (!(truncated >= -2147483648.0L && truncated <= 2147483647.0L))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(truncated);
}

} // namespace

std::string renderFloat(long double number) {
    char small[64];
    int length = std::snprintf(small, sizeof small, "%Lf", number);
    if (length < static_cast<int>(sizeof small)) return std::string(small, length);
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), "%Lf", number);
    large.resize(length);
    return large;
}

std::string renderFuncList(const Items& items) {
    Rendering rendering;
    renderListOn(items, rendering, true);
    return std::move(rendering.text);
}

namespace {

// One reading fails at a time, and the interpreter runs on one thread.
UnreadableNumber unreadableNumber;

void noteUnreadable(const std::string& text) { unreadableNumber = {true, text, false}; }

} // namespace

const UnreadableNumber& lastUnreadableNumber() { return unreadableNumber; }

void forgetUnreadableNumber() { unreadableNumber = {}; }

std::int32_t readInteger(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        noteUnreadable(text);
        throw;
    }
}

float readFloat(const std::string& text) {
    try {
        return std::stof(text);
    } catch (...) {
        noteUnreadable(text);
        throw;
    }
}

Value readNumber(const std::string& token) {
    try {
        if (token.find('.') != std::string::npos) return makeFloat(readFloat(token));
        return makeInteger(readInteger(token));
    } catch (...) {
        unreadableNumber.written = true;
        throw;
    }
}

Value convertValue(Value value, std::string_view target) {
    if (kindName(value.type) == target) return value;
    if (target == "string" || target == "func") {
        if (value.type == Kind::List && target == "func") {
            value.text = renderFuncList(value.items);
        } else {
            value.text = rendered(value);
        }
        value.type = Kind::String;
    } else if (target == "integer") {
        std::int64_t number = 0;
        if (value.type == Kind::String) number = readInteger(value.text);
        else if (value.type == Kind::Float) number = truncateToInt32(value.floating);
        value.integer = number;
        value.type = Kind::Integer;
    } else if (target == "float") {
        long double number = 0;
        if (value.type == Kind::String) number = readFloat(value.text);
        else if (value.type == Kind::Integer) number = integerAsFloat(value.integer);
        value.floating = number;
        value.type = Kind::Float;
    }
    return value;
}

std::string toText(const Value& value) {
    if (value.type == Kind::String || value.type == Kind::Func) return value.text;
    return rendered(value);
}

std::int64_t integerOfOtherKind(const Value& value) {
    switch (value.type) {
    case Kind::Integer: return value.integer;
    case Kind::String: return readInteger(value.text);
    case Kind::Float: return truncateToInt32(value.floating);
    default: return 0;
    }
}

long double floatOfOtherKind(const Value& value) {
    switch (value.type) {
    case Kind::Float: return value.floating;
    case Kind::String: return readFloat(value.text);
    case Kind::Integer: return integerAsFloat(value.integer);
    default: return 0;
    }
}

Items toList(const Value& value) { return value.items; }

bool isNumeric(const Value& value) {
    return value.type == Kind::Integer || value.type == Kind::Float;
}

namespace {

// Equality by rendering, the last rule, kept out of line so that the common
// comparisons of numbers and strings stay short.
[[gnu::noinline]] bool renderingsEqual(const Value& left, const Value& right) {
    // Lists holding the very same items render alike: a list compared with
    // itself, or with a copy, needs no rendering.
    if (left.type == Kind::List && right.type == Kind::List && left.items.size() == right.items.size() &&
        std::equal(left.items.begin(), left.items.end(), right.items.begin()))
        return true;
    return toText(left) == toText(right);
}

} // namespace

bool valuesEqual(const Value& left, const Value& right) {
    if (left.type == Kind::Scaffold && right.type == Kind::Scaffold) {
        return left.members.size() == right.members.size() &&
               std::equal(left.members.begin(), left.members.end(), right.members.begin(),
                          [](const auto& a, const auto& b) {
                              return a.first == b.first && a.second == b.second;
                          });
    }
    if (isNumeric(left) || isNumeric(right)) {
        long double rightNumber = toFloat(right);
        long double leftNumber = toFloat(left);
        return leftNumber == rightNumber;
    }
    // Strings and funcs read as their own text: compared without a copy.
    const auto isOwnText = [](const Value& value) { return value.type == Kind::String || value.type == Kind::Func; };
    if (isOwnText(left) && isOwnText(right)) return left.text == right.text;
    return renderingsEqual(left, right);
}

std::size_t positionOfEqual(const Items& items, const Value& needle) {
    if (isNumeric(needle)) {
        // Every comparison with a number reads the needle as the same float;
        // read it once.
        const long double number = toFloat(needle);
        // An integer item reads as a single-precision float, which can only
        // equal a needle that is itself exactly such a float; that comparison
        // is then made in single precision, which is cheaper.
        const float narrow = static_cast<float>(number);
        const bool narrowIsExact = static_cast<long double>(narrow) == number;
        // Below 2^24 every integer is exact in single precision, so an
        // integer item equals such a whole needle only when it is that integer.
        constexpr float exactIntegers = 16777216.0f;
        const bool wholeAndSmall = narrowIsExact && narrow > -exactIntegers && narrow < exactIntegers &&
                                   narrow == std::trunc(narrow);
        const auto first = items.begin();
        const auto last = items.end();
        if (wholeAndSmall) {
            const auto whole = static_cast<std::int64_t>(narrow);
            for (auto item = first; item != last; ++item) {
                const Value& candidate = **item;
                if (candidate.type == Kind::Integer ? candidate.integer == whole : toFloat(candidate) == number)
                    return static_cast<std::size_t>(item - first);
            }
            return items.size();
        }
        for (auto item = first; item != last; ++item) {
            const Value& candidate = **item;
            if (candidate.type == Kind::Integer ? narrowIsExact && integerAsFloat(candidate.integer) == narrow
                                                : toFloat(candidate) == number)
                return static_cast<std::size_t>(item - first);
        }
        return items.size();
    }
    std::size_t position = 0;
    while (position < items.size() && !valuesEqual(*items[position], needle)) ++position;
    return position;
}

} // namespace tova
