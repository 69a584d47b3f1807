// The failure report: what it says for the mistakes people make, and the
// pieces it is made of.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "run/import.h"
#include "support/failure.h"
#include "run/interrupt.h"
#include "run/report.h"
#include "run/trace.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Runs `text` (as the file `file` when one is named) and reports its failure.
Lines reportOf(const std::string& text, tova::ReportStyle style, const std::string& file = {}) {
    // Builtins must be ready before the script runs, since several cases call builtins such as
    // print, int, cd and rm.
    tova::testing::ensureBuiltins();
    tova::forgetFailure();
    // With notices not shown at once, notices raised during the run are kept and come after the
    // failure's lines in the report, as NoticesKeptForTheFailureFollowIt expects.
    tova::setNoticesImmediate(false);
    tova::testing::CapturedOutput output;
    // The failure is kept as an exception_ptr so that describeFailure can be handed any exception,
    // not only those derived from std::exception.
    std::exception_ptr failure;
    try {
        // The Scope lives only inside the try, so it is gone before describeFailure runs; the
        // statement and the names in reach that the report uses must therefore be recorded
        // elsewhere during the run.
        tova::Scope scope;
        // Naming a file makes the first report line end with "at file:line", as
        // PlacesAFailureInItsFileByLine checks; without a file that suffix never appears.
        if (file.empty()) tova::executeText(text, nullptr, &scope);
        else tova::executeFile(file, text, nullptr, &scope);
    } catch (...) {
        // Catching everything keeps even non-standard exceptions, which describeFailure must then
        // turn into words itself.
        failure = std::current_exception();
    }
    // A script that runs to its end is a fault in the test case, not in the report.
    if (!failure) {
        ADD_FAILURE() << "no failure in: " << text;
        // The empty list also makes the caller's EXPECT_EQ fail, so the case is flagged twice:
        // once here with the script, once by the mismatch.
        return {};
    }
    // The style decides whether the message line is repeated: under BeforeRuntimeReport a message
    // the runtime's own report gives anyway is dropped, e.g. MessageInTheScriptsTerms yields one
    // line instead of two.
    Lines lines = tova::describeFailure(failure, style);
    // Clearing again after describing keeps this failure's statement and names from leaking into
    // the next test's report.
    tova::forgetFailure();
    return lines;
}

// One script and its two expected reports; name also becomes the test's name through the lambda
// ending INSTANTIATE_TEST_SUITE_P.
struct ReportCase {
    const char* name;
    std::string script;
    Lines alone;            // the report at the prompt
    Lines beforeRuntime;    // the report the runtime's own follows
};

class Reports : public ::testing::TestWithParam<ReportCase> {};

// Each style gets its own run of the script, so the two reports cannot influence each other.
TEST_P(Reports, SayWhatWentWrong) {
    const ReportCase& c = GetParam();
    EXPECT_EQ(reportOf(c.script, tova::ReportStyle::Alone), c.alone);
    EXPECT_EQ(reportOf(c.script, tova::ReportStyle::BeforeRuntimeReport), c.beforeRuntime);
}

// Traced on the inner text ("a" + ")"): ( is column 1, the quotes at 2 and 4 pair up, the quote at
// 8 opens, the ) at 9 closes the parenthesis, and the quote at 10 is left open, the column the
// line before names.
const std::string quotedBracketLine =
    "tova: the ) at column 9 stands inside the quote \" opened at column 8, but inside parentheses quotes do not "
    "protect brackets, so it closed the parenthesis ( opened at column 1; put such a text in a variable outside "
    "the parentheses";

// Used for a name with no near variable or builtin, so the parenthesis carries no hint after
// "exists".
const std::string notANameLine = "tova: \"abc\" is not a number (and no variable of that name exists)";

// In every case the first line quotes the failing statement, with "(in function f)" when it lies
// in a function body; any lines after the message are hints, e.g. 2147483648 is one above
// 2147483647, the top of the stated range.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, Reports,
    ::testing::Values(
        ReportCase{"UnboundName",
                   "$print$(abc)",
                   {"tova: failed in statement: $print$(abc)", notANameLine},
                   {"tova: failed in statement: $print$(abc)", notANameLine}},
        ReportCase{"MistypedVariable",
                   "total = 1\n$print$(totl)",
                   {"tova: failed in statement: $print$(totl)",
                    "tova: \"totl\" is not a number (and no variable of that name exists; did you mean \"total\"?)"},
                   {"tova: failed in statement: $print$(totl)",
                    "tova: \"totl\" is not a number (and no variable of that name exists; did you mean \"total\"?)"}},
        ReportCase{"BuiltinNameWithoutDollar",
                   "$print$(whereami)",
                   {"tova: failed in statement: $print$(whereami)",
                    "tova: \"whereami\" is not a number (and no variable of that name exists; to call the builtin, "
                    "write $whereami)"},
                   {"tova: failed in statement: $print$(whereami)",
                    "tova: \"whereami\" is not a number (and no variable of that name exists; to call the builtin, "
                    "write $whereami)"}},
        ReportCase{"MistypedBuiltin",
                   "$prnt$(\"x\")",
                   {"tova: failed in statement: $prnt$(\"x\")",
                    "tova: there is no builtin or variable named \"prnt\"; did you mean \"print\"?"},
                   {"tova: failed in statement: $prnt$(\"x\")",
                    "tova: there is no builtin or variable named \"prnt\"; did you mean \"print\"?"}},
        ReportCase{"MistypedFunctionNotAString",
                   "lib = \"x\"\nfab = { end 1 }\n$fib$(2)",
                   {"tova: failed in statement: $fib$(2)",
                    "tova: there is no builtin or variable named \"fib\"; did you mean \"fab\"?"},
                   {"tova: failed in statement: $fib$(2)",
                    "tova: there is no builtin or variable named \"fib\"; did you mean \"fab\"?"}},
        ReportCase{"NothingNearTheUnknownName",
                   "$qqqqqq",
                   {"tova: failed in statement: $qqqqqq", "tova: there is no builtin or variable named \"qqqqqq\""},
                   {"tova: failed in statement: $qqqqqq", "tova: there is no builtin or variable named \"qqqqqq\""}},
        ReportCase{"TextPlusNumber",
                   "y = (\"n = \" + 5)",
                   {"tova: failed in statement: y = (\"n = \" + 5)", "tova: \"n = \" is not a number",
                    "tova: to join a number to a text, turn the number into text first: $str$(number)"},
                   {"tova: failed in statement: y = (\"n = \" + 5)", "tova: \"n = \" is not a number",
                    "tova: to join a number to a text, turn the number into text first: $str$(number)"}},
        ReportCase{"ConversionOfText",
                   "x = $int$(\"a12\")",
                   {"tova: failed in statement: x = $int$(\"a12\")", "tova: \"a12\" is not a number"},
                   {"tova: failed in statement: x = $int$(\"a12\")", "tova: \"a12\" is not a number"}},
        ReportCase{"IntegerOutOfRange",
                   "x = 2147483648",
                   {"tova: failed in statement: x = 2147483648",
                    "tova: \"2147483648\" is beyond the range of an integer (-2147483648 to 2147483647)"},
                   {"tova: failed in statement: x = 2147483648",
                    "tova: \"2147483648\" is beyond the range of an integer (-2147483648 to 2147483647)"}},
        ReportCase{"ArgumentNameInsideBuiltinArguments",
                   "f = { end $int$(arg0) }\n$f$(\"x\")",
                   {"tova: failed in statement: end $int$(arg0) (in function f)", "tova: \"arg0\" is not a number",
                    "tova: inside a builtin's arguments, arg0 is that call's own argument text; take the value into "
                    "a variable first: value = arg0"},
                   {"tova: failed in statement: end $int$(arg0) (in function f)", "tova: \"arg0\" is not a number",
                    "tova: inside a builtin's arguments, arg0 is that call's own argument text; take the value into "
                    "a variable first: value = arg0"}},
        ReportCase{"ChangeIntoMissingFolder",
                   "$cd$(\"no/such/folder\")",
                   {"tova: failed in statement: $cd$(\"no/such/folder\")",
                    "tova: cannot change the current folder to \"no/such/folder\": No such file or directory"},
                   {"tova: failed in statement: $cd$(\"no/such/folder\")",
                    "tova: cannot change the current folder to \"no/such/folder\": No such file or directory"}},
        // The runtime's own report already gives the interpreter's message.
        ReportCase{"MessageInTheScriptsTerms",
                   "list l\nindex l 3 x",
                   {"tova: failed in statement: index l 3 x",
                    "tova: \"index\": position 3 is outside the 0 items"},
                   {"tova: failed in statement: index l 3 x"}},
        ReportCase{"UnbalancedTextRunByExec",
                   "t = \"{ a\"\nexec (t)",
                   {"tova: failed in statement: exec (t)",
                    "tova: the text does not balance: the brace { opened at column 1 is not closed: { a"},
                   {"tova: failed in statement: exec (t)",
                    "tova: the text does not balance: the brace { opened at column 1 is not closed: { a"}},
        // The line names what is left open, the next one the quoted bracket that caused it.
        ReportCase{"UnbalancedByAQuotedBracket",
                   "$print$((\"a\" + \")\"))",
                   {"tova: failed in statement: $print$((\"a\" + \")\"))",
                    "tova: the text does not balance: the quote \" opened at column 10 is not closed: (\"a\" + \")\")",
                    quotedBracketLine},
                   {"tova: failed in statement: $print$((\"a\" + \")\"))",
                    "tova: the text does not balance: the quote \" opened at column 10 is not closed: (\"a\" + \")\")",
                    quotedBracketLine}},
        // A function reading an argument its call did not give: both counts.
        ReportCase{"FunctionGivenFewerArguments",
                   "add2 = { end (arg0 + arg1) }\nx = $add2$(1)",
                   {"tova: failed in statement: end (arg0 + arg1) (in function add2)",
                    "tova: \"arg1\" is not a number (and no variable of that name exists)",
                    "tova: add2 was given 1 argument but reads arg1: it needs at least 2 arguments"},
                   {"tova: failed in statement: end (arg0 + arg1) (in function add2)",
                    "tova: \"arg1\" is not a number (and no variable of that name exists)",
                    "tova: add2 was given 1 argument but reads arg1: it needs at least 2 arguments"}},
        ReportCase{"FunctionGivenNoArgumentInABlock",
                   "f = { compare (1) { end arg2 } }\nx = $f",
                   {"tova: failed in statement: end arg2 (in function f)",
                    "tova: \"arg2\" is not a number (and no variable of that name exists)",
                    "tova: f was given 0 arguments but reads arg2: it needs at least 3 arguments"},
                   {"tova: failed in statement: end arg2 (in function f)",
                    "tova: \"arg2\" is not a number (and no variable of that name exists)",
                    "tova: f was given 0 arguments but reads arg2: it needs at least 3 arguments"}},
        ReportCase{"FunctionGivenFewerNamedArguments",
                   "g = { end (who + times) }\nlist names\nadd names \"who\"\nadd names \"times\"\n"
                   "$setargmap$(g names)\nx = $g$(1)",
                   {"tova: failed in statement: end (who + times) (in function g)",
                    "tova: \"times\" is not a number (and no variable of that name exists)",
                    "tova: g was given 1 argument but reads times: it needs 2 arguments (who times)"},
                   {"tova: failed in statement: end (who + times) (in function g)",
                    "tova: \"times\" is not a number (and no variable of that name exists)",
                    "tova: g was given 1 argument but reads times: it needs 2 arguments (who times)"}},
        ReportCase{"CallWrittenAsOtherLanguagesDo",
                   "fact = { end 1 }\nr = fact(5)",
                   {"tova: failed in statement: r = fact(5)",
                    "tova: \"fact(5)\" is not a number (and no variable of that name exists; a call is written "
                    "$fact$(5))"},
                   {"tova: failed in statement: r = fact(5)",
                    "tova: \"fact(5)\" is not a number (and no variable of that name exists; a call is written "
                    "$fact$(5))"}},
        ReportCase{"ModuleNameWithoutQuotes",
                   "also math",
                   {"tova: failed in statement: also math",
                    "tova: \"math\" is not a number (and no variable of that name exists; a module is named in "
                    "quotes: also \"math\")"},
                   {"tova: failed in statement: also math",
                    "tova: \"math\" is not a number (and no variable of that name exists; a module is named in "
                    "quotes: also \"math\")"}},
        // A message that quotes the name of an unknown call standing in the
        // statement does not make the failure a call of it.
        ReportCase{"MessageQuotingAnUnknownCall",
                   "x = (\"nosuch\" +) $nosuch",
                   {"tova: failed in statement: x = (\"nosuch\" +) $nosuch",
                    "tova: expression \"(\"nosuch\" +)\" ends where an operand should follow"},
                   {"tova: failed in statement: x = (\"nosuch\" +) $nosuch"}},
        // The operation is the builtin's, whatever words its path holds.
        ReportCase{"PathHoldingAnotherOperationsWords",
                   "$rm$(\"cannot set current path/..\")",
                   {"tova: failed in statement: $rm$(\"cannot set current path/..\")",
                    "tova: cannot remove \"cannot set current path/..\": Invalid argument"},
                   {"tova: failed in statement: $rm$(\"cannot set current path/..\")",
                    "tova: cannot remove \"cannot set current path/..\": Invalid argument"}},
        ReportCase{"EmptyParentheses",
                   "square = { end (arg0 * arg0) }\nx = $square$()",
                   {"tova: failed in statement: x = $square$()", "tova: \"\" is not a number",
                    "tova: empty parentheses give a call one empty argument, read as a number; a call without "
                    "arguments is written $name"},
                   {"tova: failed in statement: x = $square$()", "tova: \"\" is not a number",
                    "tova: empty parentheses give a call one empty argument, read as a number; a call without "
                    "arguments is written $name"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The explanation follows the failure's kind and subject alone: at one place
// (a statement that could call or read "totl", a variable "total" in reach),
// failures of other kinds with the same subject, or messages that read like
// another kind's, are explained each by what they are.
TEST(Report, ExplainsAFailureByItsKindAndSubjectNotByItsMessage) {
    namespace fs = std::filesystem;
    // Same setup as reportOf, repeated here because the run below is only there to leave a failure
    // place behind.
    tova::testing::ensureBuiltins();
    tova::forgetFailure();
    tova::setNoticesImmediate(false);
    // The run fails on "x = totl" with "total" bound; the exception is dropped, yet every report
    // below still quotes that statement and offers "total", so both come from the last run, not
    // from the exception described.
    try {
        tova::Scope scope;
        tova::testing::CapturedOutput output;
        tova::executeText("total = 1\nx = totl", nullptr, &scope);
        // Reached only if the script did not throw, which would leave no statement for the cases
        // to be reported in.
        ADD_FAILURE() << "the statement did not fail";
    } catch (...) {
    }
    // A std::invalid_argument with the what() text std::stoi throws, passed as the cause of the
    // reading failures.
    const std::invalid_argument reading("stoi");
    // Its message, "Invalid argument", is the text that ends the removal and file-failure lines.
    const std::error_code invalid = std::make_error_code(std::errc::invalid_argument);
    const std::string statement = "tova: failed in statement: x = totl";
    // Every case pairs a made-up failure with its two expected reports; all share the statement
    // line, so only the explanation lines tell the kinds apart.
    const struct {
        const char* name;
        std::exception_ptr failure;
        Lines alone;
        Lines beforeRuntime;
    } cases[] = {
        {"a token that names no variable", std::make_exception_ptr(tova::failures::tokenNotANumber("totl", reading)),
         {statement, "tova: \"totl\" is not a number (and no variable of that name exists; did you mean \"total\"?)"},
         {statement, "tova: \"totl\" is not a number (and no variable of that name exists; did you mean \"total\"?)"}},
        {"a Value's text", std::make_exception_ptr(tova::failures::textNotANumber("totl", reading)),
         {statement, "tova: \"totl\" is not a number"},
         {statement, "tova: \"totl\" is not a number"}},
        {"a call of the name", std::make_exception_ptr(tova::failures::noSuchFunction("totl")),
         {statement, "tova: there is no builtin or variable named \"totl\""},
         {statement, "tova: there is no builtin or variable named \"totl\""}},
        {"the name as no variable", std::make_exception_ptr(tova::failures::notAVariable("totl")),
         {statement, "tova: \"totl\" is not a variable"},
         {statement}},
        {"an integer beyond the range",
         std::make_exception_ptr(tova::failures::integerOutOfRange("totl", std::out_of_range("stoi"))),
         {statement, "tova: \"totl\" is beyond the range of an integer (-2147483648 to 2147483647)"},
         {statement, "tova: \"totl\" is beyond the range of an integer (-2147483648 to 2147483647)"}},
        {"a removal",
         std::make_exception_ptr(tova::failures::fileFailure(tova::FailureKind::CannotRemove, "totl", invalid)),
         {statement, "tova: cannot remove \"totl\": Invalid argument"},
         {statement, "tova: cannot remove \"totl\": Invalid argument"}},
        // Messages worded as the interpreter words its failures, thrown
        // without a kind: no hint is read out of them.
        {"a message worded as a call's",
         std::make_exception_ptr(std::runtime_error("call of \"totl\", which is neither a builtin nor a variable")),
         {statement, "tova: call of \"totl\", which is neither a builtin nor a variable"},
         {statement}},
        {"a reading's message", std::make_exception_ptr(std::invalid_argument("stoi")),
         {statement, "tova: stoi"},
         {statement}},
        {"a library's file failure",
         std::make_exception_ptr(fs::filesystem_error("cannot set current path", "totl", invalid)),
         {statement, "tova: cannot use \"totl\": Invalid argument"},
         {statement, "tova: cannot use \"totl\": Invalid argument"}},
    };
    // Streaming c.name labels which case failed, since one TEST covers them all.
    for (const auto& c : cases) {
        EXPECT_EQ(tova::describeFailure(c.failure, tova::ReportStyle::Alone), c.alone) << c.name;
        // Under BeforeRuntimeReport a kindless exception or a notAVariable failure keeps only the
        // statement line, while the file, range and reading failures keep their message.
        EXPECT_EQ(tova::describeFailure(c.failure, tova::ReportStyle::BeforeRuntimeReport), c.beforeRuntime) << c.name;
    }
    // Clears what the run above left, so later tests start with no failure place.
    tova::forgetFailure();
}

// With nothing recorded, the report has no statement line: bad_alloc alone gives a single line.
TEST(Report, SaysOutOfMemoryInWords) {
    tova::forgetFailure();
    EXPECT_EQ(tova::describeFailure(std::make_exception_ptr(std::bad_alloc()), tova::ReportStyle::Alone),
              Lines{"tova: out of memory"});
}

TEST(Report, PlacesAFailureInItsFileByLine) {
    // The trailing comments give each line's number; zz is never bound, so the first read of it
    // fails.
    const std::string module =
        "a = 1\n"          // 1
        "\n"               // 2
        "f = {\n"          // 3
        "  b = (a + zz)\n" // 4
        "}\n"              // 5
        "compare (1) {\n"  // 6
        "\t$f\n"           // 7
        "}\n"              // 8
        "a = 1\n"          // 9
        "c = zz\n";        // 10
    const Lines report = reportOf(module, tova::ReportStyle::Alone, "lib/m.TOVA");
    // ASSERT stops here, since front() on an empty report would be undefined.
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "tova: failed in statement: b = (a + zz) (in function f) at lib/m.TOVA:4");

    // The same statement text earlier in the file: the failing one is found.
    const Lines second = reportOf("c = 1\nd = 2\nc = zz\nc = zz\n", tova::ReportStyle::Alone, "s.TOVA");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "tova: failed in statement: c = zz at s.TOVA:3");
}

// The report says "interrupted" instead of "failed", and gives no message line.
TEST(Report, AnInterruptedRunNamesTheStatementItStopped) {
    // As Ctrl-C does, the request comes from elsewhere while the loop runs.
    std::atomic<bool>& request = tova::interruptRequest();
    // The request is set 50 ms after the thread starts, so the loop must still be running by then;
    // the interrupt is its only way out.
    std::thread interrupter([&request] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        request = true;
    });
    // reportOf returns only once the interrupt has ended the run, so the thread's write has
    // already taken effect.
    const Lines report = reportOf("x = 0\nuntil (1) { x += 1 }", tova::ReportStyle::Alone);
    // Joining before the checks ensures the thread is done before the test reads request or
    // returns.
    interrupter.join();
    EXPECT_EQ(report, (Lines{"tova: interrupted in statement: until (1) { x += 1 }"}));
    // The request is cleared once acted upon; left set, it would stop the next run at once.
    EXPECT_FALSE(request);
}

TEST(Report, NoticesKeptForTheFailureFollowIt) {
    // also of a missing module does not fail the run by itself; its notice is kept and follows the
    // failure, even in the BeforeRuntimeReport style.
    const Lines report = reportOf("also \"nosuchmodule\"\n$nosuch", tova::ReportStyle::BeforeRuntimeReport);
    EXPECT_EQ(report, (Lines{"tova: failed in statement: $nosuch",
                             "tova: there is no builtin or variable named \"nosuch\"",
                             "tova: also \"nosuchmodule\": there is no module lib/nosuchmodule.TOVA or "
                             "nosuchmodule.TOVA, so nothing was loaded"}));
}

TEST(NearestName, FindsLikelySlipsOnly) {
    // The candidates the typed names are compared with; only those one slip away are offered.
    const std::vector<std::string> names = {"print", "input", "size", "str", "total", "length", "counter"};
    const struct {
        std::string typed;
        std::string nearest;
    } cases[] = {
        {"prnt", "print"},     // a character dropped
        {"priint", "print"},   // one added
        {"lenght", "length"},  // two neighbours swapped
        {"sise", "size"},      // one changed
        {"coutner", "counter"},
        {"print", ""},         // the name itself is no suggestion
        {"xyz", ""},           // nothing near
        {"s", ""},             // too short to guess
        {"totals", "total"},
    };
    // An empty result means no suggestion: "s" is two letters short of "str", and "print" matches
    // itself exactly.
    for (const auto& c : cases) EXPECT_EQ(tova::nearestName(c.typed, names), c.nearest) << c.typed;
    // Of two equally near names the first in order is offered.
    EXPECT_EQ(tova::nearestName("abc", {"abd", "abb"}), "abb");
    // A one-letter name gets no suggestion even one change away, as with "s" above.
    EXPECT_EQ(tova::nearestName("y", {"x"}), "");
}

// Traced with a limit of 23: 30 c's become 20 c's plus "..." (23); newlines and tabs become
// spaces, one each; and the focus is kept in view with "..." on each side that was cut.
TEST(ShortenAround, KeepsShortTextsAndCutsLongOnesAroundTheFocus) {
    // The focus stands at index 101, so the first 30 characters of longText hold none of it and
    // are cut as plain text.
    const std::string longText = std::string(100, 'a') + " FOCUS " + std::string(100, 'b');
    const struct {
        // An empty focus means plain cutting from the start.
        std::string text;
        std::string focus;
        // The expected text; in the centred case 3 + 5 + 7 + 5 + 3 = 23, and a focus at the very
        // end, as in the last case, needs no trailing "...".
        std::string shown;
    } cases[] = {
        {"x = 1", "", "x = 1"},
        {"f = {\n\tx = 1\n}", "", "f = {  x = 1 }"},
        {std::string(30, 'c'), "", std::string(20, 'c') + "..."},
        {longText.substr(0, 30), "FOCUS", std::string(20, 'a') + "..."},
        {std::string(10, 'a') + " FOCUS " + std::string(30, 'b'), "FOCUS", std::string(10, 'a') + " FOCUS bbb..."},
        {std::string(30, 'a') + " FOCUS " + std::string(30, 'b'), "FOCUS",
         "..." + std::string(5, 'a') + " FOCUS " + std::string(5, 'b') + "..."},
        {std::string(40, 'a') + "FOCUS", "FOCUS", "..." + std::string(15, 'a') + "FOCUS"},
    };
    for (const auto& c : cases) {
        // 23 is the limit for the whole result, the "..." marks included.
        const std::string shown = tova::shortenAround(c.text, c.focus, 23);
        EXPECT_EQ(shown, c.shown) << c.text;
        // Checks the limit for every case, not only those whose expected text happens to be 23
        // long.
        EXPECT_LE(shown.size(), 23u);
    }
}

} // namespace
