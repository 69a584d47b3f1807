// List text and Base64.
#include "value/codec.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parse/split.h"
#include "support/failure.h"
#include "value/convert.h"
#include "value/list_measure.h"

namespace tova {

namespace {

[[noreturn]] void listTextTooLong() {
    throw failures::listTextTooLong();
}

// The brackets and blanks of a list of `count` items.
std::size_t frameLength(std::size_t count) { return 2 + (count > 0 ? count - 1 : 0); }

// The least length of the list text (every number counted as one digit). It
// also refuses lists that hold themselves, so that the writing needs no
// guard, and lists whose text would exceed the largest text, before any of
// it is written.
std::size_t measureListText(const Items& items) {
    const std::optional<std::size_t> length =
        measureNestedLists(items, textSizeLimit, frameLength, [](const Value& item, bool) -> std::size_t {
            switch (item.type) {
            case Kind::String: return item.text.size() + 2;
            case Kind::Func: return item.text.size();
            case Kind::Integer:
            case Kind::Float: return 1;
            default: return 0;
            }
        });
    if (!length) throw failures::listContainsItself();
    if (*length > textSizeLimit) listTextTooLong();
    return *length;
}

// Lists nested to any depth are written with a stack of their own; the text
// never grows beyond the largest text.
void writeListText(const Items& items, std::string& out) {
    struct Level {
        Items::const_iterator next;
        Items::const_iterator end;
        bool first;
    };
    const auto add = [&out](std::string_view piece) {
        if (piece.size() > textSizeLimit - out.size()) listTextTooLong();
        out.append(piece);
    };
    std::vector<Level> levels;
    add("(");
    levels.push_back({items.begin(), items.end(), true});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            add(")");
            levels.pop_back();
            continue;
        }
        if (!level.first) add(" ");
        level.first = false;
        const ValueRef& element = *level.next++;
        switch (element->type) {
        case Kind::List:
            add("(");
            levels.push_back({element->items.begin(), element->items.end(), true});
            break;
        case Kind::String:
            add("\"");
            add(element->text);
            add("\"");
            break;
        case Kind::Func: add(element->text); break;
        default: add(toText(*element)); break;
        }
    }
}

// The text between the first and the last character, whatever they are.
std::string_view insideOf(std::string_view token) {
    if (token.size() < 2) return {};
    return token.substr(1, token.size() - 2);
}

[[noreturn]] void listTextTooDeep() {
    throw failures::listTextTooDeep(deepestNesting);
}

// An element that is no list.
Value decodeElement(std::string_view token) {
    const char first = token.empty() ? '\0' : token.front();
    // Brace blocks stay text: reading data must never run code.
    if (first == '{') return makeFunc(std::string(token));
    if (first == '$') throw failures::callInListText(token);
    if (first == '"' || first == '\'') return makeString(std::string(insideOf(token)));
    // A number, read as a number operand is read; anything else fails as such an operand would.
    return readNumber(std::string(token));
}

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each alphabet character; every other byte maps to invalidSextet,
// whose high bit survives OR-ing the four values of a group together.
constexpr std::uint8_t invalidSextet = 0x80;

constexpr std::array<std::uint8_t, 256> makeSextetTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = invalidSextet;
    for (std::uint8_t value = 0; value < 64; ++value)
        table[static_cast<unsigned char>(base64Alphabet[value])] = value;
    return table;
}

constexpr std::array<std::uint8_t, 256> sextetTable = makeSextetTable();

std::uint8_t sextet(char c) { return sextetTable[static_cast<unsigned char>(c)]; }

[[noreturn]] void invalidCharacter() {
    throw failures::base64InvalidCharacter();
}

} // namespace

std::string encodeListText(const Items& items) {
    std::string out;
    out.reserve(measureListText(items));
    writeListText(items, out);
    return out;
}

// The elements between a list's brackets are the tokens of the first
// statement there, cut by the splitter's rules; an element in parentheses is
// a list, read the same way. The text is cut as one source text, which finds
// where every group closes once, so each level costs only its own
// characters, and the levels under way are kept on a stack of their own, so
// that no native stack is needed however deep the lists nest, up to the limit.
Items decodeListText(const std::string& text) {
    // Too short to hold a pair of outer brackets: nothing inside.
    if (text.size() < 2) return {};
    const SourceText source(text);
    struct Level {
        StatementView tokens;
        std::size_t next = 0;
        Items items;
    };
    std::vector<Level> levels;
    const auto open = [&](std::string_view inside) {
        if (levels.size() >= deepestNesting) listTextTooDeep();
        Level level;
        if (!inside.empty()) level.tokens = std::move(source.split(inside).front().tokens);
        level.items.reserve(level.tokens.size());
        levels.push_back(std::move(level));
    };
    open(insideOf(source.text()));
    for (;;) {
        Level& level = levels.back();
        if (level.next == level.tokens.size()) {
            if (levels.size() == 1) return std::move(level.items);
            ValueRef list = share(makeList(std::move(level.items)));
            levels.pop_back();
            levels.back().items.push_back(std::move(list));
            continue;
        }
        const std::string_view token = level.tokens[level.next++];
        if (!token.empty() && token.front() == '(') {
            open(insideOf(token));  // (`level` is not used again: the stack may move)
            continue;
        }
        level.items.push_back(share(decodeElement(token)));
    }
}

std::string encodeBase64(const std::string& bytes) {
    const std::size_t size = bytes.size();
    std::string out((size + 2) / 3 * 4, '=');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* write = out.data();

    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *write++ = base64Alphabet[b0 >> 2];
        *write++ = base64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *write++ = base64Alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *write++ = base64Alphabet[b2 & 63];
    }
    // The positions a short last group leaves unwritten keep their "=".
    if (size - i == 1) {
        const unsigned b0 = in[i];
        *write++ = base64Alphabet[b0 >> 2];
        *write++ = base64Alphabet[(b0 & 3) << 4];
    } else if (size - i == 2) {
        const unsigned b0 = in[i], b1 = in[i + 1];
        *write++ = base64Alphabet[b0 >> 2];
        *write++ = base64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *write++ = base64Alphabet[(b1 & 15) << 2];
    }
    return out;
}

std::string decodeBase64(const std::string& text) {
    const std::size_t size = text.size();
    if (size == 0) return {};
    if (size % 4 != 0)
        throw failures::base64SizeNotMultipleOfFour();

    std::size_t padding = 0;
    for (std::size_t i = size - 4; i < size; ++i)
        if (text[i] == '=') ++padding;
    if (padding > 2)
        throw failures::base64TooMuchPadding();

    std::string out(size / 4 * 3 - padding, '\0');
    char* write = out.data();
    // With padding the last group is read on its own below.
    const std::size_t fullEnd = padding == 0 ? size : size - 4;
    for (std::size_t i = 0; i < fullEnd; i += 4) {
        const std::uint8_t c0 = sextet(text[i]), c1 = sextet(text[i + 1]),
                           c2 = sextet(text[i + 2]), c3 = sextet(text[i + 3]);
        if ((c0 | c1 | c2 | c3) & invalidSextet) invalidCharacter();
        *write++ = static_cast<char>((c0 << 2) | (c1 >> 4));
        *write++ = static_cast<char>(((c1 & 15) << 4) | (c2 >> 2));
        *write++ = static_cast<char>(((c2 & 3) << 6) | c3);
    }
    if (padding == 0) return out;

    // Bits of the last group that reach no byte are ignored.
    const std::size_t last = size - 4;
    const std::uint8_t c0 = sextet(text[last]), c1 = sextet(text[last + 1]);
    if ((c0 | c1) & invalidSextet) invalidCharacter();
    *write++ = static_cast<char>((c0 << 2) | (c1 >> 4));
    if (padding == 1) {
        const std::uint8_t c2 = sextet(text[last + 2]);
        if (c2 & invalidSextet) invalidCharacter();
        *write = static_cast<char>(((c1 & 15) << 4) | (c2 >> 2));
    }
    return out;
}

} // namespace tova
