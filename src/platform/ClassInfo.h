#pragma once
// Run-time class information: name, parent, factory, named methods and property descriptors.
// Only registered classes can be created from data.
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

// A property descriptor; the object coding layer derives its typed descriptors from it.
class PropertyInfo {
public:
    virtual ~PropertyInfo() = default;
    virtual const std::string& name() const = 0;
};

class ClassInfo {
public:
    // A plain function: every class makes its objects the same way, and a std::function would be
    // compiled again for each class in every source that declares one.
    using Factory = std::shared_ptr<Object> (*)();
    // A method callable by name from data (button actions, command strings, selectors).
    using Method = std::function<Value(Object& self, const std::vector<Value>& args)>;

    ClassInfo(std::string name, const ClassInfo* parent, Factory factory = nullptr);
    ClassInfo(const ClassInfo&) = default;
    ClassInfo(ClassInfo&&) = default;

    const std::string& name() const { return name_; }
    const ClassInfo* parent() const { return parent_; }
    bool canCreate() const { return static_cast<bool>(factory_); }
    std::shared_ptr<Object> create() const { return factory_ ? factory_() : nullptr; }

    bool isSubclassOf(const ClassInfo& other) const;

    // Named methods; lookups search the parent chain.
    void addMethod(const std::string& name, Method method);
    const Method* findMethod(const std::string& name) const;
    bool respondsTo(const std::string& name) const { return findMethod(name) != nullptr; }

    // Properties declared by this class only (not its parents), in declaration order.
    void addProperty(std::shared_ptr<const PropertyInfo> property);
    const std::vector<std::shared_ptr<const PropertyInfo>>& ownProperties() const { return properties_; }
    // This class's properties after its parents', parents first.
    std::vector<std::shared_ptr<const PropertyInfo>> allProperties() const;
    const PropertyInfo* findProperty(const std::string& name) const;

private:
    std::string name_;
    const ClassInfo* parent_ = nullptr;
    Factory factory_;
    std::map<std::string, Method> methods_;
    std::vector<std::shared_ptr<const PropertyInfo>> properties_;
};

// Process-wide registry of the classes that may be created or called by name.
class ClassRegistry {
public:
    static ClassRegistry& shared();

    void registerClass(const ClassInfo& info);
    const ClassInfo* find(const std::string& name) const;
    // Creates an instance of a registered class; null for unknown names or abstract classes.
    std::shared_ptr<Object> create(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, const ClassInfo*> classes_;
};

// Calls a named method on an object when its class offers it; returns std::nullopt otherwise.
std::optional<Value> callMethod(Object& target, const std::string& name, const std::vector<Value>& args = {});

namespace detail {
template <class T>
ClassInfo::Factory factoryFor() {
    if constexpr (requires { T::create(); }) {
        return [] { return std::static_pointer_cast<Object>(T::create()); };
    } else {
        return nullptr;
    }
}
}  // namespace detail

// Binds a member function to a class's method table: methods taking no arguments, or the
// argument vector, returning void or Value.
template <class T, class R>
ClassInfo::Method bindMethod(R (T::*fn)()) {
    return [fn](Object& self, const std::vector<Value>&) -> Value {
        auto* t = dynamic_cast<T*>(&self);
        if (!t) return Value();
        if constexpr (std::is_void_v<R>) {
            (t->*fn)();
            return Value();
        } else {
            return Value((t->*fn)());
        }
    };
}
template <class T, class R>
ClassInfo::Method bindMethod(R (T::*fn)(const std::vector<Value>&)) {
    return [fn](Object& self, const std::vector<Value>& args) -> Value {
        auto* t = dynamic_cast<T*>(&self);
        if (!t) return Value();
        if constexpr (std::is_void_v<R>) {
            (t->*fn)(args);
            return Value();
        } else {
            return Value((t->*fn)(args));
        }
    };
}

}  // namespace platform
