/*
 * Carries an id and an optional name between row dictionaries, keyed archives and copies, and
 * supplies the xkrow readers that turn loosely typed columns into plain values. hasName travels
 * beside the name so that an absent name and an empty one stay distinct on the way in and out.
 */
#include "kit/XKGameObject.h"

#include <cstdint>
#include <cstdio>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(XKGameObject, platform::Object)

void XKGameObject::initWithDictionary(const platform::Dictionary& row) {
    objectID = static_cast<int32_t>(xkrow::integer(row, "id"));
    const platform::Value* n = row.find("name");
    // A name of another kind is ignored, leaving the current name and hasName as they were.
    if (n && n->isString()) setName(n->string());
}

platform::Dictionary XKGameObject::dictionary() const {
    platform::Dictionary d;
    d.set("id", platform::Value(objectID));
    // The name field is public and may be assigned without setName, which leaves hasName false, so
    // the text is tested as well.
    if (hasName || !name.empty()) d.set("name", platform::Value(name));
    return d;
}

std::shared_ptr<XKGameObject> XKGameObject::copy() const {
    // Created through the class info, so a row subclass yields its own type; its extra columns
    // keep their initial values.
    auto made = std::dynamic_pointer_cast<XKGameObject>(classInfo().create());
    if (!made) return nullptr;
    made->objectID = objectID;
    made->name = name;
    made->hasName = hasName;
    return made;
}

std::string XKGameObject::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return className() + ": " + address + "\n\tobjectID: " + std::to_string(objectID) + "\n\tname: " +
           (hasName || !name.empty() ? name : std::string("(null)")) + "\n";
}

namespace xkrow {
std::int64_t integer(const platform::Dictionary& row, std::string_view column) {
    const platform::Value* v = row.find(column);
    if (!v) return 0;
    if (v->isString()) return static_cast<std::int64_t>(xk::decimalPrefixValue(v->string()));
    // Integers skip the double path, which is exact only up to 2^53: 9007199254740993 would come
    // back as 9007199254740992.
    if (v->isInteger()) return v->intValue();
    return xk::saturate<std::int64_t>(v->doubleValue());
}
double real(const platform::Dictionary& row, std::string_view column) {
    const platform::Value* v = row.find(column);
    if (!v) return 0;
    if (v->isString()) return xk::decimalPrefixValue(v->string());
    return v->doubleValue();
}
bool boolean(const platform::Dictionary& row, std::string_view column) {
    const platform::Value* v = row.find(column);
    if (v && v->isString()) {
        const std::string& s = v->string();
        // The first letter decides, so "Yes" and "true" hold; other text counts only when it reads
        // as a nonzero integer.
        return !s.empty() && (s[0] == 'Y' || s[0] == 'y' || s[0] == 'T' || s[0] == 't' || integer(row, column) != 0);
    }
    // The second test keeps a fraction such as 0.5 true even if it becomes 0 as an integer.
    return integer(row, column) != 0 || real(row, column) != 0;
}
std::string text(const platform::Dictionary& row, std::string_view column) {
    const platform::Value* v = row.find(column);
    if (!v || v->isNull()) return {};
    return v->isString() ? v->string() : v->description();
}
}  // namespace xkrow

void XKGameObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt("id", objectID);
    if (hasName) coder.encodeObject("name", platform::Value(name));
}

void XKGameObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    const std::int64_t id = coder.decodeInt("id");
    // An archived id outside the 32-bit range becomes 0 instead of wrapping to some other object's
    // id.
    objectID = id < INT32_MIN || id > INT32_MAX ? 0 : static_cast<std::int32_t>(id);
    if (auto n = coder.decodeObject("name").as<std::string>()) setName(*n);
}
