#pragma once
// Base of the game's server records and static rows: an object id and a name.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/KeyedArchive.h"
#include "platform/Object.h"
#include "platform/Value.h"

class XKGameObject : public platform::Object, public platform::KeyedCoding {
    PLATFORM_CLASS(XKGameObject)
public:
    static std::shared_ptr<XKGameObject> create() { return platform::makeObject<XKGameObject>(); }

    // Reads "id" (as an integer, 0 when absent or not a number) and "name" (text; absent
    // otherwise). Row classes override it, call it first, then read their own columns.
    virtual void initWithDictionary(const platform::Dictionary& row);
    // "id" and "name" (left out when the name is absent).
    virtual platform::Dictionary dictionary() const;
    // A new object of the receiver's own class carrying only the id and the name.
    std::shared_ptr<XKGameObject> copy() const;
    std::string description() const override;
    virtual std::size_t sizeInBytes() const { return 0; }
    std::string classKey() const { return className(); }

    // Keyed archives: "id" as an integer and "name" as an object.
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    int32_t objectID = 0;
    std::string name;
    bool hasName = false;  // the name arrived (an empty name is still a name)

    int32_t getObjectID() const { return objectID; }
    void setObjectID(int32_t v) { objectID = v; }
    const std::string& getName() const { return name; }
    void setName(std::string n) {
        name = std::move(n);
        hasName = true;
    }
};

// Column readers for row dictionaries: SQL NULL and other kinds read as 0, false or empty.
namespace xkrow {
std::int64_t integer(const platform::Dictionary& row, std::string_view column);
double real(const platform::Dictionary& row, std::string_view column);
bool boolean(const platform::Dictionary& row, std::string_view column);
std::string text(const platform::Dictionary& row, std::string_view column);
}  // namespace xkrow
