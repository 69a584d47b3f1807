#include "support/text.h"

#include <new>

namespace tova {

namespace {

char* allocateBlock(std::size_t capacity) {
    void* block = std::malloc(capacity);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<char*>(block);
}

} // namespace

Text Text::slice(std::string_view part) const {
    if (part.empty()) return {};
    if (part.size() == size_) return *this;
    // Of the whole buffer, never of a slice: a slice of a slice holds no chain.
    Ref<Buffer> whole = bytes_->whole ? bytes_->whole : bytes_;
    Text sliced;
    sliced.bytes_ = Ref<Buffer>::make(std::move(whole), part.data(), part.size());
    sliced.size_ = part.size();
    return sliced;
}

Text& Text::appendBeyondTheRoom(std::string_view more) {
    const std::size_t joinedSize = size_ + more.size();
    if (bytes_ && bytes_.unique()) {
        // Nobody else reads this buffer: what a dropped copy appended beyond
        // this text goes, and the buffer grows to twice what it holds.
        Buffer& mine = *bytes_;
        if (joinedSize > mine.capacity) {
            const std::size_t capacity = joinedSize > 2 * mine.capacity ? joinedSize : 2 * mine.capacity;
            if (mine.ownBlock) {
                // `more` may lie within this text, which may move.
                const bool within = more.data() >= mine.data && more.data() < mine.data + size_;
                const std::size_t offset = within ? static_cast<std::size_t>(more.data() - mine.data) : 0;
                void* grown = std::realloc(mine.data, capacity);
                if (grown == nullptr) throw std::bad_alloc();
                mine.data = static_cast<char*>(grown);
                if (within) more = std::string_view(mine.data + offset, more.size());
            } else {
                char* block = allocateBlock(capacity);
                std::memcpy(block, mine.data, size_);
                std::memcpy(block + size_, more.data(), more.size());  // before the given string goes
                mine.given = std::string();
                mine.whole = {};  // a slice's bytes are its own now
                mine.data = block;
                mine.ownBlock = true;
                mine.capacity = capacity;
                mine.used = size_ = joinedSize;
                mine.appended = true;
                return *this;
            }
            mine.capacity = capacity;
        }
        std::memmove(mine.data + size_, more.data(), more.size());
        mine.used = size_ = joinedSize;
        mine.appended = true;
        return *this;
    }
    // A new buffer, with as much room again when this text is the last
    // product of appending, which is likely to go on.
    const bool growing = bytes_ && bytes_->appended && size_ == bytes_->used;
    const std::size_t capacity = growing ? 2 * joinedSize : joinedSize;
    char* block = allocateBlock(capacity);
    if (size_ != 0) std::memcpy(block, bytes_->data, size_);
    std::memcpy(block + size_, more.data(), more.size());  // `more` may lie in the old buffer, still held here
    try {
        bytes_ = Ref<Buffer>::make(block, joinedSize, capacity);
    } catch (...) {
        std::free(block);
        throw;
    }
    size_ = joinedSize;
    return *this;
}

} // namespace tova
