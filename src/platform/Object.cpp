#include "platform/Object.h"

#include <cstdio>

#include "platform/ClassInfo.h"

namespace platform {

Object::~Object() = default;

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
