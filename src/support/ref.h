// A reference-counted pointer for the interpreter's shared objects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "support/blocks.h"
#include "support/sanitizer.h"

namespace tova {

// Whether destroying the object may release others of its type, as a list
// releases its items; a type whose objects can say that they hold none
// declares its own overload.
template <typename T>
constexpr bool mayHoldOthersOfItsType(const T&) {
    return true;
}

// Like std::shared_ptr, but with a plain (non-atomic) count: the interpreter
// runs on one thread, and Values and Scope nodes are shared constantly, so
// every copy must be as cheap as an increment. The count lives beside the
// object, which keeps the object's own layout untouched.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}

    template <typename... Arguments>
    static Ref make(Arguments&&... arguments) {
        void* memory = allocate();
        Ref ref;
        try {
            ref.box_ = new (memory) Box(std::forward<Arguments>(arguments)...);
        } catch (...) {
            recycle(memory);
            throw;
        }
        linkLive(ref.box_);
        return ref;
    }

    [[gnu::always_inline]] Ref(const Ref& other) : box_(other.box_) {
        if (box_ != nullptr) ++box_->count;
    }
    [[gnu::always_inline]] Ref(Ref&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    [[gnu::always_inline]] Ref& operator=(const Ref& other) {
        if (other.box_ != nullptr) ++other.box_->count;
        drop(std::exchange(box_, other.box_));
        return *this;
    }
    [[gnu::always_inline]] Ref& operator=(Ref&& other) noexcept {
        if (this != &other) drop(std::exchange(box_, std::exchange(other.box_, nullptr)));
        return *this;
    }
    [[gnu::always_inline]] ~Ref() { drop(box_); }

    T* get() const { return box_ != nullptr ? &box_->object : nullptr; }
    T& operator*() const { return box_->object; }
    T* operator->() const { return &box_->object; }
    explicit operator bool() const { return box_ != nullptr; }
    bool unique() const { return box_ != nullptr && box_->count == 1; }
    // Whether exactly this many references hold the object.
    bool heldBy(std::size_t references) const { return box_ != nullptr && box_->count == references; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.box_ == b.box_; }
    friend bool operator!=(const Ref& a, const Ref& b) { return a.box_ != b.box_; }

#if TOVA_ADDRESS_SANITIZER
    // References to every object still alive (none may be being released).
    static std::vector<Ref> liveObjects() {
        std::vector<Ref> all;
        for (Box* box = live; box != nullptr; box = box->nextLive) {
            ++box->count;
            Ref ref;
            ref.box_ = box;
            all.push_back(std::move(ref));
        }
        return all;
    }
#endif

private:
    struct Box {
        // Made in place: no part of the memory is written twice.
        template <typename... Arguments>
        explicit Box(Arguments&&... arguments) : object(std::forward<Arguments>(arguments)...) {}
        T object;
        std::size_t count = 1;
#if TOVA_ADDRESS_SANITIZER
        Box* previousLive = nullptr;
        Box* nextLive = nullptr;
#endif
    };
    // Boxes are made and dropped at a high rate, so each thread keeps the
    // memory of dropped boxes for the next ones. (Not under AddressSanitizer,
    // which must see every allocation to check it.)
    static inline thread_local FreeBox* freeBoxes = nullptr;

    static constexpr std::size_t boxSize = sizeof(Box) > sizeof(FreeBox) ? sizeof(Box) : sizeof(FreeBox);

    static void* allocate() {
        if (TOVA_ADDRESS_SANITIZER) return ::operator new(boxSize);
        if (freeBoxes != nullptr) {
            FreeBox* reused = freeBoxes;
            freeBoxes = reused->next;
            return reused;
        }
        if (boxesLeft == 0) return cutBlock();
        --boxesLeft;
        return std::exchange(nextBox, nextBox + boxSize);
    }

    // New boxes are cut from blocks of many, which costs no call to the
    // allocator and no allocator header per box: a list item is a box. Like
    // the memory of dropped boxes, blocks are kept for the thread's next
    // boxes, until giveBackAllFreeBlocks (support/blocks.h) finds one none of
    // whose boxes is in use. Blocks grow from a few boxes (a type that makes few boxes
    // takes little) to about 64 KiB, and once a type has taken 32 MiB, to
    // one large page each (see newBlock): a type that takes that much gains
    // from large pages, and the last block's unused part is small beside it.
    static constexpr std::size_t mostBoxesPerBlock = boxSize >= 4096 ? 16 : (std::size_t(64) << 10) / boxSize;
    static constexpr std::size_t boxesPerLargeBlock = boxSize >= 4096 ? 16 : largePageBytes / boxSize;
    static constexpr std::size_t bytesBeforeLargeBlocks = std::size_t(32) << 20;
    static inline thread_local char* nextBox = nullptr;
    static inline thread_local std::size_t boxesLeft = 0;
    static inline thread_local std::size_t nextBlockBoxes = 4;
    static inline thread_local std::size_t bytesInBlocks = 0;
    // Never destroyed: boxes may still be made and dropped while the thread ends.
    static inline thread_local std::vector<BoxBlock>* blocks = nullptr;

    [[gnu::noinline]] static void* cutBlock() {
        const std::size_t boxes = nextBlockBoxes;
        char* block = static_cast<char*>(newBlock(boxes * boxSize));
        if (blocks == nullptr) {
            blocks = new std::vector<BoxBlock>();
            registerBoxPool(&giveBackFreeBlocks);
        }
        blocks->push_back({block, boxes});
        bytesInBlocks += boxes * boxSize;
        if (nextBlockBoxes < mostBoxesPerBlock) nextBlockBoxes = std::min(2 * nextBlockBoxes, mostBoxesPerBlock);
        else if (bytesInBlocks >= bytesBeforeLargeBlocks) nextBlockBoxes = boxesPerLargeBlock;
        nextBox = block + boxSize;
        boxesLeft = boxes - 1;
        return block;
    }
    static std::size_t giveBackFreeBlocks() {
        const std::size_t given = tova::giveBackFreeBlocks({*blocks, freeBoxes, nextBox, boxesLeft, boxSize});
        bytesInBlocks -= given;
        return given;
    }
    [[gnu::always_inline]] static void drop(Box* box) {
        if (box != nullptr && --box->count == 0) release(box);
    }
    // Kept out of line, so that the common case, a count that stays above
    // zero, is a decrement wherever a reference is dropped.
    //
    // An object can hold the last references to others of its type, as a
    // list holds its items, to any depth. Destroying them from within its
    // destructor would take native stack in proportion to that depth, so a
    // box released while another of its type is being destroyed waits in a
    // chain, and the outermost release destroys the waiting boxes one after
    // the other. (A waiting box has no references left: its count holds the
    // link.) A box whose object holds no others of its type takes no deeper
    // stack, and is destroyed at once: the items of a long list are then
    // visited once rather than twice.
    [[gnu::noinline]] static void release(Box* box) {
        if (releasing) {
            if (!mayHoldOthersOfItsType(box->object)) return destroy(box);
            box->count = reinterpret_cast<std::size_t>(waiting);
            waiting = box;
            return;
        }
        releasing = true;
        destroy(box);
        while (waiting != nullptr) {
            Box* next = waiting;
            waiting = reinterpret_cast<Box*>(next->count);
            destroy(next);
        }
        releasing = false;
    }
    static void destroy(Box* box) {
        unlinkLive(box);
        box->~Box();
        recycle(box);
    }

#if TOVA_ADDRESS_SANITIZER
    // Under AddressSanitizer every live box is kept in a chain, so that the
    // objects their counts never release (those holding each other) can be
    // found when the program ends; see liveObjects.
    static inline Box* live = nullptr;
    static void linkLive(Box* box) {
        box->nextLive = live;
        if (live != nullptr) live->previousLive = box;
        live = box;
    }
    static void unlinkLive(Box* box) {
        if (box->previousLive != nullptr) box->previousLive->nextLive = box->nextLive;
        else live = box->nextLive;
        if (box->nextLive != nullptr) box->nextLive->previousLive = box->previousLive;
    }
#else
    static void linkLive(Box*) {}
    static void unlinkLive(Box*) {}
#endif
    static inline thread_local bool releasing = false;
    static inline thread_local Box* waiting = nullptr;

    static void recycle(void* memory) {
        if (TOVA_ADDRESS_SANITIZER) {
            ::operator delete(memory);
            return;
        }
        freeBoxes = new (memory) FreeBox{freeBoxes};
    }

    Box* box_ = nullptr;
};

} // namespace tova
