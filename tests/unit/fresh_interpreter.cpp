// Every test runs for an interpreter of its own, made afresh before it starts
// and dropped after it ends, so that nothing one test leaves behind (kept
// code, a noted failure, a changed registry, an unusual name, a stop
// request) reaches the next.
#include <gtest/gtest.h>

#include <memory>

#include "run/interpreter.h"

namespace {

class FreshInterpreterPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        interpreter_ = std::make_unique<tova::Interpreter>();
        current_ = std::make_unique<tova::CurrentInterpreter>(*interpreter_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        current_.reset();
        interpreter_.reset();
    }

    std::unique_ptr<tova::Interpreter> interpreter_;
    std::unique_ptr<tova::CurrentInterpreter> current_;
};

[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshInterpreterPerTest);
    return true;
}();

} // namespace
