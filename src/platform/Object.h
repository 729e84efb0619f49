#pragma once
// Base of every reference type: shared ownership, weak references, and run-time class information.
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

class ClassInfo;

class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    static const ClassInfo& staticClassInfo();
    virtual const ClassInfo& classInfo() const { return staticClassInfo(); }

    // True when this object's class is `info` or derives from it.
    bool isKindOf(const ClassInfo& info) const;
    const std::string& className() const;

    // A text describing the object for logs.
    virtual std::string description() const;

    template <class T>
    std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template <class T>
    std::shared_ptr<const T> sharedAs() const {
        return std::dynamic_pointer_cast<const T>(shared_from_this());
    }
    std::weak_ptr<Object> weakSelf() { return weak_from_this(); }
};

using ObjectPtr = std::shared_ptr<Object>;
using WeakObjectPtr = std::weak_ptr<Object>;

namespace detail {
// Room for a made object's shared bookkeeping, ahead of the object in the same block.
inline constexpr std::size_t kObjectBookkeeping = 32;
// A block with the bookkeeping's room, then sizeof-object bytes; returns where the object goes.
void* allocateObjectRoom(std::size_t objectSize);
// Frees the block of an object whose constructor threw.
void releaseObjectRoom(void* room) noexcept;
// Owns the object made at `room`: its bookkeeping goes into the room ahead of it and frees the
// block when the last weak reference goes.
ObjectPtr adoptObject(Object* made, void* room);
}  // namespace detail

// An object of class T, shared: platform::makeObject<QVArmy>() in place of std::make_shared. One
// block, as make_shared makes, but every class shares one kind of bookkeeping (Object.cpp), where
// std::make_shared compiled a set of its own for each class in every source that makes one.
template <class T, class... Args>
std::shared_ptr<T> makeObject(Args&&... args) {
    static_assert(std::is_base_of_v<Object, T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));
    void* room = detail::allocateObjectRoom(sizeof(T));
    T* made;
    try {
        made = ::new (room) T(std::forward<Args>(args)...);
    } catch (...) {
        detail::releaseObjectRoom(room);
        throw;
    }
    return std::shared_ptr<T>(detail::adoptObject(made, room), made);
}

}  // namespace platform

// Declares a class's run-time information inside its body. Pair with PLATFORM_CLASS_IMPL in the
// source file, and register the class explicitly at start-up (ClassRegistry::registerClass).
#define PLATFORM_CLASS(Cls)                                                   \
public:                                                                       \
    static const ::platform::ClassInfo& staticClassInfo();                    \
    const ::platform::ClassInfo& classInfo() const override { return Cls::staticClassInfo(); }

// Defines Cls::staticClassInfo() with a factory when Cls is default-creatable through create().
#define PLATFORM_CLASS_IMPL(Cls, Parent)                                      \
    const ::platform::ClassInfo& Cls::staticClassInfo() {                     \
        static const ::platform::ClassInfo info(#Cls, &Parent::staticClassInfo(), \
            ::platform::detail::factoryFor<Cls>());                           \
        return info;                                                          \
    }

// Same, with a hook that fills the class information (named methods, properties) once.
#define PLATFORM_CLASS_IMPL_WITH(Cls, Parent, setupFn)                        \
    const ::platform::ClassInfo& Cls::staticClassInfo() {                     \
        static const ::platform::ClassInfo info = [] {                        \
            ::platform::ClassInfo i(#Cls, &Parent::staticClassInfo(),         \
                ::platform::detail::factoryFor<Cls>());                       \
            setupFn(i);                                                       \
            return i;                                                         \
        }();                                                                  \
        return info;                                                          \
    }
