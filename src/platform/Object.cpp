#include "platform/Object.h"

#include <cstdio>
#include <new>

#include "platform/ClassInfo.h"

namespace platform {

Object::~Object() = default;

namespace detail {
namespace {

// The object is destroyed when the last owner goes; its memory stays until the bookkeeping goes.
struct DestroyInPlace {
    void operator()(Object* object) const noexcept { object->~Object(); }
};

// Hands the shared pointer's bookkeeping the room at the block's start, and frees the whole
// block when the bookkeeping is released.
template <class U>
struct RoomAllocator {
    using value_type = U;
    void* block;
    explicit RoomAllocator(void* b) : block(b) {}
    template <class V>
    RoomAllocator(const RoomAllocator<V>& other) : block(other.block) {}
    U* allocate(std::size_t n) {
        static_assert(sizeof(U) <= kObjectBookkeeping && alignof(U) <= alignof(std::max_align_t),
                      "the shared pointer's bookkeeping outgrew the room kept for it");
        if (n != 1) throw std::bad_alloc();
        return static_cast<U*>(block);
    }
    void deallocate(U*, std::size_t) noexcept { ::operator delete(block); }
    template <class V>
    bool operator==(const RoomAllocator<V>& other) const { return block == other.block; }
};

static_assert(kObjectBookkeeping % alignof(std::max_align_t) == 0);

}  // namespace

void* allocateObjectRoom(std::size_t objectSize) {
    return static_cast<char*>(::operator new(kObjectBookkeeping + objectSize)) + kObjectBookkeeping;
}

void releaseObjectRoom(void* room) noexcept { ::operator delete(static_cast<char*>(room) - kObjectBookkeeping); }

ObjectPtr adoptObject(Object* made, void* room) {
    return ObjectPtr(made, DestroyInPlace{}, RoomAllocator<void>(static_cast<char*>(room) - kObjectBookkeeping));
}

}  // namespace detail

const ClassInfo& Object::staticClassInfo() {
    static const ClassInfo info("Object", nullptr, nullptr);
    return info;
}

bool Object::isKindOf(const ClassInfo& info) const { return classInfo().isSubclassOf(info); }

const std::string& Object::className() const { return classInfo().name(); }

std::string Object::description() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return className() + ": " + buf;
}

}  // namespace platform
