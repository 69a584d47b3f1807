// A byte string whose copies share their bytes.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "value/ref.h"

namespace tova {

// The most bytes a text made by the interpreter may hold (1 GiB): repeating,
// rendering and reading a file end with an error rather than make more, which
// keeps a script from exhausting the machine by mistake.
inline constexpr std::size_t textSizeLimit = std::size_t(1) << 30;

// The text of a Value. Values are copied all the time, and most of them hold
// no text at all (numbers, lists): an empty Text is one null pointer, and a
// copy of a Text shares its bytes, which never change while shared. Changing
// a Text gives it bytes of its own, unless it holds its bytes alone: then
// they grow in place, which makes building a text piece by piece cheap.
class Text {
public:
    Text() = default;
    Text(std::string text) {
        if (!text.empty()) bytes_ = Ref<std::string>::make(std::move(text));
    }
    Text(const char* text) : Text(std::string(text)) {}

    const std::string& str() const { return bytes_ ? *bytes_ : none(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    // Whether both share the very same bytes (a copy and its source do).
    bool sharesBytesWith(const Text& other) const { return bytes_ && bytes_ == other.bytes_; }
    // Where the bytes live: the same for a Text and its copies, null when empty.
    const void* bytesAddress() const { return bytes_.get(); }

    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool empty() const { return size() == 0; }
    char operator[](std::size_t i) const { return (*bytes_)[i]; }
    char front() const { return bytes_->front(); }
    char back() const { return bytes_->back(); }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }

    Text& operator+=(std::string_view more) {
        if (more.empty()) return *this;
        if (bytes_.unique()) {
            bytes_->append(more);
            return *this;
        }
        std::string joined;
        joined.reserve(size() + more.size());
        joined.append(str()).append(more);
        bytes_ = Ref<std::string>::make(std::move(joined));
        return *this;
    }

    friend bool operator==(const Text& a, const Text& b) { return a.bytes_ == b.bytes_ || a.str() == b.str(); }
    friend bool operator==(const Text& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const Text& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const Text& a, const Text& b) { return a.str() + b.str(); }
    friend std::string operator+(char a, const Text& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.str(); }

private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }
    Ref<std::string> bytes_;
};

} // namespace tova
