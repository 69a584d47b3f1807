#include <gtest/gtest.h>

#include <iostream>
#include <new>
#include <streambuf>
#include <string>

#include "test_support.h"
#include "value/convert.h"

namespace {

using tova::testing::evaluate;

// Standard input whose next line cannot be held: reading it runs out of memory.
class LineTooLargeForMemory : public std::streambuf {
protected:
    int_type underflow() override { throw std::bad_alloc(); }
};

// Puts another buffer behind std::cin for as long as it lives.
class InputFrom {
public:
    explicit InputFrom(std::streambuf* buffer) : previous_(std::cin.rdbuf(buffer)) {}
    ~InputFrom() {
        std::cin.rdbuf(previous_);
        std::cin.clear();
    }
    InputFrom(const InputFrom&) = delete;
    InputFrom& operator=(const InputFrom&) = delete;

private:
    std::streambuf* previous_;
};

} // namespace

// Running out of memory on a line is a failure like any other, not the end
// of input (which would give the empty text and then end the program well).
TEST(ConsoleBuiltins, InputOfALineLargerThanMemoryFailsAsOutOfMemory) {
    LineTooLargeForMemory tooLarge;
    const InputFrom input(&tooLarge);
    EXPECT_THROW(evaluate("$input"), std::bad_alloc);
}
