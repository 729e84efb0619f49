/*
 * Looks up classes, methods and properties by name at run time. Lookups walk from a class up
 * through its parents, so the nearest declaration wins. The registry holds pointers it does not
 * own, so a registered ClassInfo must stay alive at the same address. Its lock covers only the
 * name map; method and property tables have none and should be filled before other threads read
 * them.
 */
#include "platform/ClassInfo.h"

#include <algorithm>
#include <mutex>

namespace platform {

ClassInfo::ClassInfo(std::string name, const ClassInfo* parent, Factory factory)
    : name_(std::move(name)), parent_(parent), factory_(std::move(factory)) {}

bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
    // Classes are compared by address, not by name, so a copy of a ClassInfo counts as a different
    // class. A class counts as a subclass of itself.
    for (const ClassInfo* c = this; c; c = c->parent_)
        if (c == &other) return true;
    return false;
}

void ClassInfo::addMethod(const std::string& name, Method method) { methods_[name] = std::move(method); }

const ClassInfo::Method* ClassInfo::findMethod(const std::string& name) const {
    for (const ClassInfo* c = this; c; c = c->parent_) {
        auto it = c->methods_.find(name);
        if (it != c->methods_.end()) return &it->second;
    }
    return nullptr;
}

void ClassInfo::addProperty(std::shared_ptr<const PropertyInfo> property) { properties_.push_back(std::move(property)); }

std::vector<std::shared_ptr<const PropertyInfo>> ClassInfo::allProperties() const {
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = this; c; c = c->parent_) chain.push_back(c);
    std::vector<std::shared_ptr<const PropertyInfo>> out;
    // The chain runs from this class to the root, so it is read backwards: for C under B under A,
    // A's properties come first and C's last. A name declared at two levels appears twice.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        out.insert(out.end(), (*it)->properties_.begin(), (*it)->properties_.end());
    return out;
}

const PropertyInfo* ClassInfo::findProperty(const std::string& name) const {
    for (const ClassInfo* c = this; c; c = c->parent_)
        for (const auto& p : c->properties_)
            if (p->name() == name) return p.get();
    return nullptr;
}

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const ClassInfo& info) {
    std::unique_lock lock(mutex_);
    classes_[info.name()] = &info;
}

const ClassInfo* ClassRegistry::find(const std::string& name) const {
    std::shared_lock lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

std::shared_ptr<Object> ClassRegistry::create(const std::string& name) const {
    // find releases the lock before the factory runs, so a factory may itself use the registry.
    const ClassInfo* info = find(name);
    return info ? info->create() : nullptr;
}

std::vector<std::string> ClassRegistry::names() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, _] : classes_) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<Value> callMethod(Object& target, const std::string& name, const std::vector<Value>& args) {
    const ClassInfo::Method* m = target.classInfo().findMethod(name);
    // An empty result means only that the method was not found; a bound void method returns a
    // default Value inside the optional.
    if (!m) return std::nullopt;
    return (*m)(target, args);
}

}  // namespace platform
