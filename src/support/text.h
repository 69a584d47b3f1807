// A byte string whose copies share their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "support/ref.h"

namespace tova {

// The most bytes a text made by the interpreter may hold (1 GiB): repeating,
// rendering and reading a file end with an error rather than make more, which
// keeps a script from exhausting the machine by mistake.
inline constexpr std::size_t textSizeLimit = std::size_t(1) << 30;

// The heap bytes a string keeps beyond itself (none while its bytes fit
// inside it), for what memory a kept text takes.
inline std::size_t heapBytes(const std::string& text) {
    static const std::size_t inside = std::string().capacity();
    return text.capacity() > inside ? text.capacity() + 1 : 0;
}

// The word of type `Word` that starts at `bytes`, however they are aligned:
// short texts are compared a word at a time.
template <typename Word>
inline Word loadWord(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The text of a Value. Values are copied all the time, and most of them hold
// no text at all (numbers, lists): an empty Text is one null pointer, and a
// copy of a Text shares its bytes.
//
// A Text reads the first `size` bytes of a buffer that may hold more, and the
// bytes a Text reads never change. Appending writes after the buffer's used
// part, in place when the Text ends where the used part ends and the buffer
// has room (a copy keeps its own length, as a slice does, so it reads what it
// read before), or when the Text holds the buffer alone: then the buffer
// grows, by reallocation, which for large texts remaps its pages instead of
// copying them. Otherwise the Text moves to a new buffer, with room to grow
// when the text is itself the last product of appending. So a text built
// piece by piece costs the length of its pieces, whether it is joined in
// place (`s += x`) or replaced by a join of itself (`s = (s + x)`).
//
// A buffer that two Texts share never moves, so the bytes a Text shows (its
// view) stay where they are for as long as the Text holds them unchanged.
//
// A slice of a Text shows a part of its bytes without copying them: its
// buffer keeps the whole one, which therefore never moves either. So a part
// of a long text (a call's argument within the code it stands in) costs
// nothing like its length, however many parts of parts are taken.
class Text {
public:
    Text() = default;
    Text(std::string text) {
        if (text.empty()) return;
        size_ = text.size();
        bytes_ = Ref<Buffer>::make(std::move(text));
    }
    Text(const char* text) : Text(std::string(text)) {}

    std::string_view view() const { return bytes_ ? std::string_view(bytes_->data, size_) : std::string_view(); }
    // The Text of `part`, which lies within view(), sharing its bytes.
    Text slice(std::string_view part) const;
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }
    operator std::string_view() const { return view(); }

    // Whether both are the very same text in the very same bytes (a copy and its source are).
    bool sharesBytesWith(const Text& other) const { return bytes_ && bytes_ == other.bytes_ && size_ == other.size_; }
    // Where the bytes live: the same for a Text and its copies, null when empty.
    const void* bytesAddress() const { return bytes_.get(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](std::size_t i) const { return bytes_->data[i]; }
    char front() const { return bytes_->data[0]; }
    char back() const { return bytes_->data[size_ - 1]; }
    const char* begin() const { return view().data(); }
    const char* end() const { return view().data() + size_; }

    Text& operator+=(std::string_view more) {
        if (more.empty()) return *this;
        // Within the room, after this text's end, which is where the used part ends:
        // the buffer does not move. (`more` may lie within this text.)
        if (bytes_ && size_ == bytes_->used && bytes_->capacity - size_ >= more.size()) {
            std::memcpy(bytes_->data + size_, more.data(), more.size());
            bytes_->used = size_ += more.size();
            bytes_->appended = true;
            return *this;
        }
        return appendBeyondTheRoom(more);
    }

    friend bool operator==(const Text& a, const Text& b) { return a.sharesBytesWith(b) || sameBytes(a.view(), b.view()); }
    friend bool operator==(const Text& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) { return a.view() == b; }
    friend std::string operator+(const Text& a, const Text& b) {
        std::string joined;
        joined.reserve(a.size() + b.size());
        return joined.append(a.view()).append(b.view());
    }
    friend std::string operator+(char a, const Text& b) { return (std::string(1, a) += b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

private:
    // Texts compared are mostly short (keys, names): up to 16 bytes they are
    // compared inline, a word or two at a time, rather than by a call.
    static bool sameBytes(std::string_view a, std::string_view b) {
        const std::size_t size = a.size();
        if (size != b.size()) return false;
        const char* x = a.data();
        const char* y = b.data();
        if (size > 16) return std::memcmp(x, y, size) == 0;
        if (size >= 8) return loadWord<std::uint64_t>(x) == loadWord<std::uint64_t>(y) &&
                              loadWord<std::uint64_t>(x + size - 8) == loadWord<std::uint64_t>(y + size - 8);
        if (size >= 4) return loadWord<std::uint32_t>(x) == loadWord<std::uint32_t>(y) &&
                              loadWord<std::uint32_t>(x + size - 4) == loadWord<std::uint32_t>(y + size - 4);
        for (std::size_t i = 0; i < size; ++i)
            if (x[i] != y[i]) return false;
        return true;
    }
    // The bytes, first as the string they were given in; a buffer that grows
    // has them in a block of its own, which grows by reallocation.
    struct Buffer {
        // A string's spare capacity is not the buffer's room: only its own
        // bytes are written through it.
        explicit Buffer(std::string text)
            : given(std::move(text)), data(given.data()), used(given.size()), capacity(given.size()) {}
        Buffer(char* block, std::size_t used, std::size_t capacity)
            : data(block), used(used), capacity(capacity), appended(true), ownBlock(true) {}
        // A part of another buffer's bytes, with no room.
        Buffer(Ref<Buffer> whole, const char* part, std::size_t size)
            : data(const_cast<char*>(part)), used(size), capacity(size), whole(std::move(whole)) {}
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() {
            if (ownBlock) std::free(data);
        }
        std::string given;
        char* data;
        std::size_t used;       // the bytes written so far
        std::size_t capacity;   // the room
        bool appended = false;  // the used part ends with an append
        bool ownBlock = false;  // `data` is a block of its own
        Ref<Buffer> whole;      // of a slice: the buffer whose bytes `data` points into
    };

    Text& appendBeyondTheRoom(std::string_view more);

    Ref<Buffer> bytes_;
    std::size_t size_ = 0;
};

} // namespace tova
