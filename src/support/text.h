// A byte string whose copies share their bytes.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "support/ref.h"

namespace tova {

// The text of a Value. Values are copied all the time, and most of them hold
// no text at all (numbers, lists): an empty Text is one null pointer, and a
// copy of a Text shares its bytes.
//
// A Text reads the first `size` bytes of a buffer that may hold more, and the
// bytes a Text reads never change. Appending writes after the buffer's used
// part, in place when the Text ends where the used part ends and the buffer
// has room, or when the Text holds the buffer alone; a copy keeps its own
// length, as a slice does, so it reads what it read before. Otherwise the
// Text moves to a new buffer, with room to grow when the text is itself the
// last product of appending. So a text built piece by piece costs the length
// of its pieces, whether it is joined in place (`s += x`) or replaced by a
// join of itself (`s = (s + x)`).
//
// A buffer that two Texts share never moves, so the bytes a Text shows (its
// view) stay where they are for as long as the Text holds them unchanged.
class Text {
public:
    Text() = default;
    Text(std::string text) {
        if (text.empty()) return;
        size_ = text.size();
        bytes_ = Ref<Buffer>::make(std::move(text));
    }
    Text(const char* text) : Text(std::string(text)) {}

    std::string_view view() const { return bytes_ ? std::string_view(bytes_->used.data(), size_) : std::string_view(); }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }
    operator std::string_view() const { return view(); }

    // Whether both are the very same text in the very same bytes (a copy and its source are).
    bool sharesBytesWith(const Text& other) const { return bytes_ && bytes_ == other.bytes_ && size_ == other.size_; }
    // Where the bytes live: the same for a Text and its copies, null when empty.
    const void* bytesAddress() const { return bytes_.get(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](std::size_t i) const { return bytes_->used[i]; }
    char front() const { return bytes_->used[0]; }
    char back() const { return bytes_->used[size_ - 1]; }
    const char* begin() const { return view().data(); }
    const char* end() const { return view().data() + size_; }

    Text& operator+=(std::string_view more) {
        if (more.empty()) return *this;
        if (bytes_ && bytes_.unique()) {
            // Nobody else reads this buffer: what a dropped copy appended
            // beyond this text goes, and the bytes grow as a string's do.
            // (`more` may lie within this text; appending copes with that.)
            bytes_->used.resize(size_);
            bytes_->used.append(more);
        } else if (bytes_ && endsTheBuffer() && bytes_->used.capacity() - size_ >= more.size()) {
            // Within the room: the shared buffer does not move.
            bytes_->used.append(more);
        } else {
            moveToNewBuffer(more);
            return *this;
        }
        bytes_->appended = true;
        size_ += more.size();
        return *this;
    }

    friend bool operator==(const Text& a, const Text& b) { return a.sharesBytesWith(b) || a.view() == b.view(); }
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
    struct Buffer {
        explicit Buffer(std::string bytes) : used(std::move(bytes)) {}
        std::string used;       // the bytes written so far; its capacity is the room
        bool appended = false;  // the used part ends with an append
    };

    bool endsTheBuffer() const { return size_ == bytes_->used.size(); }

    // The joined text in a buffer of its own, with as much room again when
    // this text is the last product of appending, which is likely to go on.
    void moveToNewBuffer(std::string_view more) {
        const std::size_t joinedSize = size_ + more.size();
        const bool growing = bytes_ && bytes_->appended && endsTheBuffer();
        std::string joined;
        joined.reserve(growing ? 2 * joinedSize : joinedSize);
        joined.append(view()).append(more);  // both may lie in the old buffer, still held here
        bytes_ = Ref<Buffer>::make(std::move(joined));
        bytes_->appended = true;
        size_ = joinedSize;
    }

    Ref<Buffer> bytes_;
    std::size_t size_ = 0;
};

} // namespace tova
