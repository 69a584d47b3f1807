/*
 * Checks the list-text codec and the base64 codec through exact expected texts, round trips and
 * error messages. The small makers wrap each constructor in share, so test data can be written as
 * nested initializer lists. describe turns decoded Items into kind:payload text, so one string
 * comparison checks both shape and kinds. messageOf turns an expected exception into its message,
 * so error texts can be compared with EXPECT_EQ. listCases feeds both the encoding test and the
 * round-trip test, so a case added there is checked both ways.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "parse/split.h"
#include "value/codec.h"
#include "value/convert.h"

namespace tova {
namespace {

// Each maker builds a Value of one kind and shares it, giving the ValueRef form that Items hold.
ValueRef str(const std::string& text) { return share(makeString(text)); }
ValueRef num(std::int64_t number) { return share(makeInteger(number)); }
ValueRef real(long double number) { return share(makeFloat(number)); }
ValueRef func(const std::string& text) { return share(makeFunc(text)); }
ValueRef sub(Items items) { return share(makeList(std::move(items))); }

// Kind and payload of every element, nested lists spelled out, so that two
// decodings can be compared for shape and kinds at once.
std::string describe(const Items& items) {
    // Only List elements are recursed into; every other kind goes through toText, so a float
    // appears with six decimals, e.g. float:2.500000, and an empty list as list:[].
    std::string out = "[";
    for (const ValueRef& element : items) {
        out += std::string(kindName(element->type)) + ":";
        out += element->type == Kind::List ? describe(element->items) : toText(*element);
        out += ' ';
    }
    return out + "]";
}

// Returns the what() of an Error thrown by action, or "(no error)" when nothing is thrown; an
// exception of any other type is not caught here and fails the test as an uncaught exception.
template <typename Error>
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

// name labels a failing case in the output; text is the exact encoding expected for items.
struct ListCase {
    const char* name;
    Items items;
    std::string text;
};

// Encoding rules shown here: elements are separated by one blank inside parentheses, floats carry
// six decimals, strings are double-quoted with brackets and line feeds written as they are, and
// func elements appear as their source without quotes.
std::vector<ListCase> listCases() {
    return {
        {"two strings", {str("a"), str("b")}, R"(("a" "b"))"},
        {"nested lists",
         {sub({str("a"), str("b")}), sub({str("c"), str("d")})},
         R"((("a" "b") ("c" "d")))"},
        {"numbers and a string with a blank", {num(1), real(2.5), str("a b")}, R"((1 2.500000 "a b"))"},
        {"empty nested list first", {sub({}), str("a")}, R"((() "a"))"},
        {"empty list", {}, "()"},
        {"negative and large float", {num(-7), real(100000)}, "(-7 100000.000000)"},
        {"func elements as their source", {func("{ end 1 }"), sub({func("{}")})}, "({ end 1 } ({}))"},
        {"deep nesting", {sub({sub({sub({num(3)})}), sub({})})}, "((((3)) ()))"},
        {"string holding brackets and a line feed", {str("(x) {y}\nz")}, "(\"(x) {y}\nz\")"},
        {"empty string", {str("")}, "(\"\")"},
    };
}

TEST(ListText, EncodesEachKind) {
    for (const ListCase& c : listCases()) EXPECT_EQ(encodeListText(c.items), c.text) << c.name;
}

// Decoding builds new Values, so the round trip is compared through describe rather than by
// pointer; this also checks that 2.5 comes back as a float and "{ end 1 }" as a func.
TEST(ListText, RoundTripsShapeAndKinds) {
    for (const ListCase& c : listCases())
        EXPECT_EQ(describe(decodeListText(encodeListText(c.items))), describe(c.items)) << c.name;
}

// Sharing is not tracked: a sub-list referenced twice is written in full each time, and an
// unspecified Value writes nothing, which leaves the blank before the closing parenthesis in "(1
// )".
TEST(ListText, EncodesUnspecifiedAsNothingAndWritesSharedListsTwice) {
    ValueRef shared = sub({str("a")});
    EXPECT_EQ(encodeListText({shared, shared}), R"((("a") ("a")))");
    EXPECT_EQ(encodeListText({num(1), share(Value{})}), "(1 )");
}

// outer holds inner, which holds outer; the cycle must be refused whether it is reached from the
// top-level Items or from one level further out.
TEST(ListText, RefusesAListThatContainsItself) {
    ValueRef outer = sub({num(1)});
    ValueRef inner = sub({outer});
    outer->items.push_back(inner);
    EXPECT_EQ(messageOf<std::runtime_error>([&] { encodeListText(outer->items); }),
              "encodelist: the list contains itself");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { encodeListText({outer}); }),
              "encodelist: the list contains itself");
    outer->items.clear(); // break the cycle so both are released
}

// Decoding reads elements as operands are read: "" and a lone "(" give no elements, integers take
// their leading digits ("12abc" gives 12), and single and double quotes both delimit strings.
TEST(ListText, DecodesWhatOperandsWouldRead) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", "[]"},
        {"(", "[]"},
        {"()", "[]"},
        {"(())", "[list:[] ]"},
        {"('a b' \"c\")", "[string:a b string:c ]"},
        {"(-7 +7 0.5 12abc)", "[integer:-7 integer:7 float:0.500000 integer:12 ]"},
        {"(1\n2 3)", "[integer:1 ]"},                        // a line feed ends the elements
        {"[1 2]", "[integer:1 integer:2 ]"},                // outer characters are not examined
        {"({ $print$(\"x\") })", "[func:{ $print$(\"x\") } ]"}, // blocks are kept, not run
        {"(\"a\" (\"b\" (1)) {})", "[string:a list:[string:b list:[integer:1 ] ] func:{} ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(decodeListText(c.text)), c.expected) << c.text;
}

// A token that is empty, as a doubled, leading or trailing blank leaves, or that does not start as
// a number, reaches integer reading and fails with std::invalid_argument carrying "stoi".
TEST(ListText, RejectsTokensThatAreNoData) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> stoiCases = {
        {"(abc)", "stoi"},     {"( 1)", "stoi"},        {"(1 )", "stoi"},
        {"(1  2)", "stoi"},    {"(( ))", "stoi"},       {"(() )", "stoi"},
    };
    for (const Case& c : stoiCases)
        EXPECT_EQ(messageOf<std::invalid_argument>([&] { decodeListText(c.text); }), c.message)
            << c.text;

    // A token starting with $ is refused with a runtime_error that names decodelist and the token
    // itself; the same refusal applies inside a nested list.
    const std::string call = messageOf<std::runtime_error>([] { decodeListText("(1 $input)"); });
    EXPECT_NE(call.find("decodelist"), std::string::npos) << call;
    EXPECT_NE(call.find("$input"), std::string::npos) << call;
    EXPECT_THROW(decodeListText("((1 $f$(2)))"), std::runtime_error);
}

// Unbalanced quotes or parentheses end in a ProgramExit with status 51 rather than a
// runtime_error, so a decoding that returns normally counts as a failure here.
TEST(ListText, UnbalancedTextEndsWithStatus51) {
    for (const std::string text : {"(\"a)", "((1)", "(\"a\" \"b)"}) {
        try {
            decodeListText(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.status, 51) << text;
        }
    }
}

// `depth` lists, each the only element of the one around it.
std::string nestedListText(std::size_t depth, const std::string& innermost) {
    // nestedListText(2, "1") gives "((1))".
    return std::string(depth, '(') + innermost + std::string(depth, ')');
}

// The outer list plus deepestNesting - 1 lists inside it make exactly deepestNesting levels, which
// must still decode. The loop counts items[1] as level 1 and stops at the first non-list, and
// re-encoding must reproduce the text exactly.
TEST(ListText, ListsNestedToTheLimitReadBack) {
    const std::string text = "(0 " + nestedListText(deepestNesting - 1, "1") + " 2)";
    const Items items = decodeListText(text);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2]->integer, 2);
    std::size_t depth = 1;
    const Value* innermost = items[1].get();
    for (; innermost->type == Kind::List; ++depth) {
        ASSERT_EQ(innermost->items.size(), 1u) << depth;
        innermost = innermost->items[0].get();
    }
    EXPECT_EQ(depth, deepestNesting);
    EXPECT_EQ(toText(*innermost), "1");
    EXPECT_EQ(encodeListText(items), text);
}

// One level past the limit and a million levels must both fail with the same message. This holds
// whether the deep list is the only content or follows an integer and ends in a string.
TEST(ListText, ListsNestedPastTheLimitEndWithAnErrorAboutListText) {
    const std::string expected =
        "decodelist: the list text nests lists more than " + std::to_string(deepestNesting) + " levels deep";
    for (const std::size_t depth : {std::size_t(deepestNesting) + 1, std::size_t(1000000)}) {
        EXPECT_EQ(messageOf<std::runtime_error>([&] { decodeListText(nestedListText(depth, "")); }), expected)
            << depth;
        EXPECT_EQ(messageOf<std::runtime_error>([&] { decodeListText("(1 " + nestedListText(depth, "\"a\"") + ")"); }),
                  expected)
            << depth;
    }
}

// All 256 byte values in order, so any suffix of length n ends on the byte 0xff.
std::string allBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

// Each pair is checked in both directions, covering plain lengths that leave zero, one or two
// bytes past a multiple of three and so need no, two or one padding sign.
TEST(Base64, Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encodeBase64(plain), encoded) << plain;
        EXPECT_EQ(decodeBase64(encoded), plain) << encoded;
    }
}

// Lengths 1, 2 and 3 give each padding case. The leading "a\0b" checks that an embedded NUL byte
// passes through both directions.
TEST(Base64, RoundTripsEveryByteValue) {
    const std::string bytes = allBytes();
    for (std::size_t length : {1u, 2u, 3u, 255u, 256u}) {
        const std::string part = bytes.substr(bytes.size() - length); // ends on 0xff
        EXPECT_EQ(decodeBase64(encodeBase64(part)), part) << length;
        const std::string withNul = std::string("a\0b", 3) + part;
        EXPECT_EQ(decodeBase64(encodeBase64(withNul)), withNul) << length;
    }
    EXPECT_EQ(encodeBase64(std::string(3, '\0')), "AAAA");
    EXPECT_EQ(encodeBase64("\xff\xff\xff"), "////");
    EXPECT_EQ(decodeBase64("+/+/"), "\xfb\xff\xbf");
}

// The messages show the order of the checks. Length divisible by 4 comes first, so a blank or a
// fifth character fails there. Next comes more than two padding signs counted anywhere
// ("QUJD=Q=="). Last comes any invalid character, which includes a padding sign before the end and
// '-' or '_'.
TEST(Base64, ErrorsInTheOrderOfTheChecks) {
    const std::string size = "Invalid base64 encoded data - Size not divisible by 4";
    const std::string padding = "Invalid base64 encoded data - Found more than 2 padding signs";
    const std::string character = "Invalid base64 encoded data - Invalid character";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"QUJDR", size},     {"Q", size},          {"Q===Q", size},   {"Q===", padding},
        {"====", padding},   {"QUJD=Q==", padding}, {"QU=DQUJD", character},
        {"QQ=A", character}, {"Q=Q=", character},  {"=QQ=", character},
        {"ab-_", character}, {"QUJD-w==", character}, {"QUJDQU_=", character},
        {"QUJD QUJD", size}, {"QUJ\nQUJD", character}, {"Zm9v!m9v", character},
    };
    for (const auto& [text, message] : cases) {
        const std::string& input = text;
        EXPECT_EQ(messageOf<std::runtime_error>([&] { decodeBase64(input); }), message) << text;
    }
}

// Bits of the last sextet that fill no whole byte are ignored rather than rejected, so two
// encodings differing only in those bits decode alike.
TEST(Base64, IgnoresBitsThatReachNoByte) {
    EXPECT_EQ(decodeBase64("QR=="), "A");
    EXPECT_EQ(decodeBase64("QQ=="), "A");
    EXPECT_EQ(decodeBase64("QUK="), "AB");
    EXPECT_EQ(decodeBase64("QUI="), "AB");
}

// About a mebibyte of binary data, base64-encoded, round-trips as a string element of list text;
// this shows that base64 output holds nothing the list codec reads as structure.
TEST(Base64, LargeTextThroughListText) {
    std::string bytes;
    bytes.reserve(1 << 20);
    while (bytes.size() < (1u << 20)) bytes += allBytes();
    const std::string text = encodeListText({sub({str("big")}), sub({str(encodeBase64(bytes))})});
    const Items decoded = decodeListText(text);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decodeBase64(decoded[1]->items.at(0)->text), bytes);
}

} // namespace
} // namespace tova
