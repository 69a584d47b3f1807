// A vector whose copies share their elements until one of them changes.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "value/ref.h"

namespace tova {

// Values are copied all the time (every operand is a copy), and a copy of a
// list is a new list of the same elements. Copying the element references
// one by one would make that cost the length of the list; instead copies
// share one buffer, and the first change to a shared buffer copies it.
template <typename T>
class SharedVector {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedVector() = default;
    SharedVector(std::initializer_list<T> elements) : SharedVector(std::vector<T>(elements)) {}
    explicit SharedVector(std::vector<T> elements) {
        if (!elements.empty()) buffer_ = Ref<std::vector<T>>::make(std::move(elements));
    }

    std::size_t size() const { return buffer_ ? buffer_->size() : 0; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return elements().begin(); }
    const_iterator end() const { return elements().end(); }
    const T& operator[](std::size_t i) const { return (*buffer_)[i]; }
    const T& at(std::size_t i) const { return elements().at(i); }
    const T& front() const { return buffer_->front(); }
    const T& back() const { return buffer_->back(); }

    // Whether both hold the very same elements (a copy and its source do,
    // until one of them changes; so do two empty vectors).
    bool sharesElementsWith(const SharedVector& other) const { return buffer_ == other.buffer_; }
    // Where the elements live: the same for a vector and its unchanged
    // copies, null when empty.
    const void* elementsAddress() const { return buffer_.get(); }

    operator std::vector<T>() const { return elements(); }
    friend bool operator==(const SharedVector& shared, const std::vector<T>& plain) { return shared.elements() == plain; }

    void push_back(T element) { own().push_back(std::move(element)); }
    void reserve(std::size_t count) { own().reserve(count); }
    void clear() { buffer_ = nullptr; }
    const_iterator erase(const_iterator position) {
        const auto index = position - begin();
        std::vector<T>& mine = own();
        return mine.erase(mine.begin() + index);
    }

private:
    const std::vector<T>& elements() const {
        static const std::vector<T> none;
        return buffer_ ? *buffer_ : none;
    }
    // The buffer, made this vector's alone before it changes.
    std::vector<T>& own() {
        if (!buffer_) buffer_ = Ref<std::vector<T>>::make();
        else if (!buffer_.unique()) buffer_ = Ref<std::vector<T>>::make(*buffer_);
        return *buffer_;
    }

    Ref<std::vector<T>> buffer_;
};

} // namespace tova
