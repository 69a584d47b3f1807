// A vector whose copies share their elements until one of them changes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/ref.h"

namespace tova {

// Values are copied all the time (every operand is a copy), and a copy of a
// list is a new list of the same elements. Copying the element references
// one by one would make that cost the length of the list; instead copies
// share one buffer, and the first change to a shared buffer copies it.
//
// Removing an element moves the shorter side of the vector over the gap: the
// elements before it move up, leaving a free slot at the front, which the
// buffer skips (`front`). So removing the first element, as a queue does, is
// one step; once the free slots are more than the elements, they are given
// back in one move.
template <typename T>
class SharedVector {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedVector() = default;
    SharedVector(std::initializer_list<T> elements) : SharedVector(std::vector<T>(elements)) {}
    explicit SharedVector(std::vector<T> elements) {
        if (!elements.empty()) buffer_ = Ref<Buffer>::make(std::move(elements));
    }

    std::size_t size() const { return buffer_ ? buffer_->slots.size() - buffer_->front : 0; }
    bool empty() const { return !buffer_ || buffer_->slots.size() == buffer_->front; }
    const_iterator begin() const { return buffer_ ? buffer_->slots.cbegin() + static_cast<std::ptrdiff_t>(buffer_->front) : none().cbegin(); }
    const_iterator end() const { return buffer_ ? buffer_->slots.cend() : none().cend(); }
    const T& operator[](std::size_t i) const { return buffer_->slots[buffer_->front + i]; }
    const T& at(std::size_t i) const {
        if (i >= size()) throw std::out_of_range("SharedVector::at");
        return (*this)[i];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return buffer_->slots.back(); }

    // Where the elements live: the same for a vector and its unchanged
    // copies, null when empty.
    const void* elementsAddress() const { return buffer_.get(); }

    // Whether both share their elements (a copy and its source do, until one changes).
    bool sharesElementsWith(const SharedVector& other) const { return buffer_ && buffer_ == other.buffer_; }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
    friend bool operator==(const SharedVector& shared, const std::vector<T>& plain) {
        return std::equal(shared.begin(), shared.end(), plain.begin(), plain.end());
    }

    void push_back(T element) { own().slots.push_back(std::move(element)); }
    void reserve(std::size_t count) {
        Buffer& mine = own();
        mine.slots.reserve(mine.front + count);
    }
    void clear() { buffer_ = nullptr; }
    const_iterator erase(const_iterator position) {
        const auto index = static_cast<std::size_t>(position - begin());
        Buffer& mine = own();
        const auto first = mine.slots.begin() + static_cast<std::ptrdiff_t>(mine.front);
        const auto gap = first + static_cast<std::ptrdiff_t>(index);
        if (index < size() / 2) {
            // The elements before the gap move up one; the first slot is freed.
            std::move_backward(first, gap, gap + 1);
            *first = T();
            ++mine.front;
            if (mine.front > mine.slots.size() - mine.front) {
                mine.slots.erase(mine.slots.begin(), mine.slots.begin() + static_cast<std::ptrdiff_t>(mine.front));
                mine.front = 0;
            }
        } else {
            mine.slots.erase(gap);
        }
        return begin() + static_cast<std::ptrdiff_t>(index);
    }

private:
    struct Buffer {
        explicit Buffer(std::vector<T> elements) : slots(std::move(elements)) {}
        Buffer(const Buffer& other) : slots(other.slots.begin() + static_cast<std::ptrdiff_t>(other.front), other.slots.end()) {}
        std::vector<T> slots;   // the elements, after `front` free slots
        std::size_t front = 0;
    };

    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }
    // The buffer, made this vector's alone before it changes.
    Buffer& own() {
        if (buffer_ && buffer_.unique()) [[likely]] return *buffer_;
        return ownNew();
    }
    // A buffer made for this vector: none yet, or a copy of the one it shares.
    [[gnu::noinline]] Buffer& ownNew() {
        if (!buffer_) buffer_ = Ref<Buffer>::make(std::vector<T>());
        else buffer_ = Ref<Buffer>::make(*buffer_);
        return *buffer_;
    }

    Ref<Buffer> buffer_;
};

} // namespace tova
