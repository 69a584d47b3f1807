// The value a run's `end` gives.
#pragma once

#include <new>
#include <utility>

#include "value/value.h"

namespace tova {

// A Value made only when `end` gives one. Every block and call makes a run,
// and most end without a value of their own, so nothing is written for the
// Value until then (an empty std::optional<Value> is zeroed whole).
class EndValue {
public:
    EndValue() {}
    EndValue(EndValue&& other) noexcept : given_(other.given_) {
        if (given_) new (&value_) Value(std::move(other.value_));
    }
    EndValue& operator=(EndValue&& other) noexcept {
        if (other.given_) {
            *this = std::move(other.value_);
        } else if (given_) {
            value_.~Value();
            given_ = false;
        }
        return *this;
    }
    EndValue& operator=(Value value) {
        if (given_) {
            value_ = std::move(value);
        } else {
            new (&value_) Value(std::move(value));
            given_ = true;
        }
        return *this;
    }
    EndValue(const EndValue&) = delete;
    EndValue& operator=(const EndValue&) = delete;
    ~EndValue() {
        if (given_) value_.~Value();
    }

    // Gives the Value `make` makes, made right in its place when none was
    // given before (so no Value is made elsewhere to be moved in, in a frame
    // that every level of a TOVA recursion would make room for).
    template <typename Make>
    void give(Make&& make) {
        if (given_) [[unlikely]] return replaceWith(make);
        new (&value_) Value(make());
        given_ = true;
    }
    // The value given, else the integer 0.
    Value take() && { return given_ ? std::move(value_) : makeInteger(0); }

    // For code that makes the Value right here and may work on it in place
    // before it is final (see evaluateInto): whether one is given, that
    // Value, giving one when none is, and dropping it again.
    bool isGiven() const { return given_; }
    Value& given() { return value_; }
    const Value& given() const { return value_; }
    template <typename Make>
    void giveFresh(Make&& make) {
        new (&value_) Value(make());
        given_ = true;
    }
    void drop() {
        if (given_) value_.~Value();
        given_ = false;
    }

private:
    template <typename Make>
    [[gnu::noinline]] void replaceWith(Make& make) {
        value_ = make();
    }

    union {
        Value value_;
    };
    bool given_ = false;
};

} // namespace tova
