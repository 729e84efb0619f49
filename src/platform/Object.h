#pragma once
// Base of every reference type: shared ownership, weak references, and run-time class information.
#include <memory>
#include <string>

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
