#include "value/convert.h"


#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "support/failure.h"
#include "support/fast_paths.h"
#include "support/stack.h"
#include "value/list_measure.h"

namespace tova {

namespace {

// A list that contains itself through shared elements shows its inner
// occurrence as "[...]", so rendering (and therefore equality) always ends.
// The guard holds the element Values on the path of the rendering under way:
// searched in order while the path is short, through an index once it is long.
class RenderPath {
public:
    bool contains(const Value* value) const {
        if (open_.size() <= searchedInOrder) return std::find(open_.begin(), open_.end(), value) != open_.end();
        return indexed_.count(value) != 0;
    }
    void push(const Value* value) {
        open_.push_back(value);
        if (open_.size() == searchedInOrder + 1) indexed_.insert(open_.begin(), open_.end());
        else if (open_.size() > searchedInOrder) indexed_.insert(value);
    }
    void pop() {
        if (open_.size() == searchedInOrder + 1) indexed_.clear();
        else if (open_.size() > searchedInOrder) indexed_.erase(open_.back());
        open_.pop_back();
    }

private:
    static constexpr std::size_t searchedInOrder = 32;
    std::vector<const Value*> open_;
    std::unordered_set<const Value*> indexed_;
};

[[noreturn]] void renderingTooLarge() {
    throw failures::renderingTooLong();
}

// The text of a Value that is no list.
std::string_view scalarText(const Value& value, char (&buffer)[32], std::string& large) {
    switch (value.type) {
    case Kind::String:
    case Kind::Func: return value.text;
    case Kind::Integer: {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.integer).ptr;
        return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
    }
    case Kind::Float: large = renderFloat(value.floating); return large;
    default: return {};
    }
}

// The brackets and separators of a rendered list of `count` items.
std::size_t renderedFrameLength(std::size_t count) { return 2 + (count > 0 ? 2 * (count - 1) : 0); }

// The length of the rendering of a list that does not hold itself anywhere
// (so that nothing in it is shown as "[...]"), or nothing when it does; the
// count stops soon after it passes the largest text.
std::optional<std::size_t> renderedLength(const Items& items, bool funcForm) {
    char buffer[32];
    std::string large;
    return measureNestedLists(items, textSizeLimit, renderedFrameLength, [&](const Value& item, bool outermost) {
        std::size_t length = scalarText(item, buffer, large).size();
        // Strings are quoted, but for those of the outermost list in the func form.
        if (item.type == Kind::String && !(funcForm && outermost)) length += 2;
        return length;
    });
}

// Appends to a rendering, which never grows beyond the largest text. Once it
// is long, the length of the whole is worked out, so that a rendering that
// will not fit fails then rather than after making the largest text.
class Rendering {
public:
    Rendering(std::string& out, const Items& items, bool funcForm) : out_(out), items_(items), funcForm_(funcForm) {}

    void add(std::string_view piece) {
        if (piece.size() > textSizeLimit - out_.size()) renderingTooLarge();
        out_.append(piece);
        if (!measured_ && out_.size() > textSizeLimit / 64) {
            measured_ = true;
            const std::optional<std::size_t> length = renderedLength(items_, funcForm_);
            if (length && *length > textSizeLimit) renderingTooLarge();
        }
    }

private:
    std::string& out_;
    const Items& items_;
    bool funcForm_;
    bool measured_ = false;
};

// [1, "a", [2]]; in the func form the items of the outer list are written
// bare and followed by " ," (nested lists keep the plain form). Lists nested
// to any depth are walked with a stack of their own, not the native one.
void renderListOn(std::string& out, const Items& items, bool funcForm) {
    struct Level {
        Items::const_iterator next;
        Items::const_iterator end;
        bool first;
    };
    Rendering rendering(out, items, funcForm);
    RenderPath path;
    std::vector<Level> levels;
    char buffer[32];
    std::string large;
    rendering.add("[");
    levels.push_back({items.begin(), items.end(), true});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            rendering.add("]");
            levels.pop_back();
            // The outermost list is no element, so it is on no path.
            if (!levels.empty()) path.pop();
            continue;
        }
        const bool outerFuncForm = funcForm && levels.size() == 1;
        if (!level.first) rendering.add(outerFuncForm ? " ," : ", ");
        level.first = false;
        const ValueRef& element = *level.next++;
        if (element->type == Kind::List) {
            if (path.contains(element.get())) {
                rendering.add("[...]");
            } else {
                path.push(element.get());
                rendering.add("[");
                levels.push_back({element->items.begin(), element->items.end(), true});
            }
        } else if (element->type == Kind::String && !outerFuncForm) {
            rendering.add("\"");
            rendering.add(element->text);
            rendering.add("\"");
        } else {
            rendering.add(scalarText(*element, buffer, large));
        }
    }
}

std::string renderOn(const Value& value) {
    std::string text;
    if (value.type == Kind::List) {
        renderListOn(text, value.items, false);
    } else {
        char buffer[32];
        std::string large;
        text = scalarText(value, buffer, large);
    }
    return text;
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
    std::string text;
    renderListOn(text, items, true);
    return text;
}

namespace {

// The standard readings, failing with the text they read and whether it was
// a token (of code or list text) or a Value's text.
std::int32_t readIntegerOf(const std::string& text, bool token) {
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument& reading) {
        if (token) throw failures::tokenNotANumber(text, reading);
        throw failures::textNotANumber(text, reading);
    } catch (const std::out_of_range& reading) {
        throw failures::integerOutOfRange(text, reading);
    }
}

float readFloatOf(const std::string& text, bool token) {
    try {
        return std::stof(text);
    } catch (const std::invalid_argument& reading) {
        if (token) throw failures::tokenNotANumber(text, reading);
        throw failures::textNotANumber(text, reading);
    } catch (const std::out_of_range& reading) {
        throw failures::floatOutOfRange(text, reading);
    }
}

} // namespace

std::int32_t readInteger(const std::string& text) { return readIntegerOf(text, false); }

float readFloat(const std::string& text) { return readFloatOf(text, false); }

Value readNumber(const std::string& token) {
    if (token.find('.') != std::string::npos) return makeFloat(readFloatOf(token, true));
    return makeInteger(readIntegerOf(token, true));
}

namespace {

// The texts of the integers 0 to 255, rendered once and shared (a text's
// bytes never change): counters are turned into text all the time.
const Text* smallIntegerText(const Value& value) {
    static const std::array<Text, 256> texts = [] {
        std::array<Text, 256> made;
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = Text(renderOn(makeInteger(static_cast<std::int64_t>(i))));
        return made;
    }();
    if (value.type != Kind::Integer || value.integer < 0 || value.integer >= static_cast<std::int64_t>(texts.size()))
        return nullptr;
    return &texts[static_cast<std::size_t>(value.integer)];
}

} // namespace

Value convertValue(Value value, std::string_view target) {
    if (kindName(value.type) == target) return value;
    if (target == "string" || target == "func") {
        if (value.type == Kind::List && target == "func") {
            value.text = renderFuncList(value.items);
        } else if (const Text* shared = smallIntegerText(value)) {
            value.text = *shared;
        } else {
            value.text = renderOn(value);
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
    return renderOn(value);
}

std::int64_t integerOfOtherKind(const Value& value) {
    switch (value.type) {
    case Kind::Integer: return value.integer;
    case Kind::String: return readInteger(value.text);
    case Kind::Float: return truncateToInt32(value.floating);
    default: return 0;
    }
}

namespace {

// The float reading of a text that is nothing but an optional sign and at
// most 18 decimal digits, without the standard reading: the integer the
// digits spell is exact in 64 bits, and its conversion to float rounds to the
// nearest as strtof rounds the decimal text, so both give the same float (a
// minus before zero gives minus zero, as strtof does). False for every other
// text (blanks, a point, an exponent, anything after the digits), which the
// standard reading reads. Sorting and comparing numeric strings reads the same
// texts again and again.
bool readDigitsAsFloat(std::string_view text, float& out) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    const std::size_t digits = text.size() - i;
    if (digits == 0 || digits > 18) return false;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned('0');
        if (digit > 9) return false;
        number = number * 10 + static_cast<std::int64_t>(digit);
    }
    const float reading = static_cast<float>(number);
    out = negative ? -reading : reading;
    return true;
}

} // namespace

long double floatOfOtherKind(const Value& value) {
    switch (value.type) {
    case Kind::Float: return value.floating;
    case Kind::String: {
        float reading;
        if (fastPaths() && readDigitsAsFloat(value.text.view(), reading)) return reading;
        return readFloat(value.text);
    }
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

// Value equality, inlined where many items are compared with one needle.
[[gnu::always_inline]] inline bool equalValues(const Value& left, const Value& right) {
    if (left.type == Kind::Scaffold && right.type == Kind::Scaffold) {
        return left.members.size() == right.members.size() &&
               std::equal(left.members.begin(), left.members.end(), right.members.begin(),
                          [](const auto& a, const auto& b) {
                              return a.first == b.first && a.second == b.second;
                          });
    }
    if (isNumeric(left) || isNumeric(right)) {
        if (comparedAsIntegers(left, right)) return left.integer == right.integer;
        long double rightNumber = toFloat(right);
        long double leftNumber = toFloat(left);
        return leftNumber == rightNumber;
    }
    // Strings and funcs read as their own text: compared without a copy.
    const auto isOwnText = [](const Value& value) { return value.type == Kind::String || value.type == Kind::Func; };
    if (isOwnText(left) && isOwnText(right)) return left.text == right.text;
    return renderingsEqual(left, right);
}

} // namespace

bool valuesEqual(const Value& left, const Value& right) { return equalValues(left, right); }

std::size_t positionOfEqual(const Items& items, const Value& needle) {
    if (fastPaths() && needle.type == Kind::Integer) {
        // An integer item equals the needle when it is that integer; an item
        // of another kind is compared through float, read as the needle is once.
        const std::int64_t whole = needle.integer;
        const long double number = toFloat(needle);
        const auto first = items.begin();
        const auto last = items.end();
        for (auto item = first; item != last; ++item) {
            const Value& candidate = **item;
            if (candidate.type == Kind::Integer) [[likely]] {
                if (candidate.integer == whole) return static_cast<std::size_t>(item - first);
            } else if (toFloat(candidate) == number) {
                return static_cast<std::size_t>(item - first);
            }
        }
        return items.size();
    }
    if (fastPaths() && needle.type == Kind::Float) {
        // Every comparison with a float reads the needle as the same float;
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
    while (position < items.size() && !equalValues(*items[position], needle)) ++position;
    return position;
}

} // namespace tova
