#pragma once
// A named hex the player keeps on the server (or, for his own towns, one made here). The axial hex
// is its identity everywhere ("x_y"); the player sees the friendly coordinates.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/KeyedArchive.h"
#include "platform/Object.h"

class QVBookmark : public platform::Object, public platform::KeyedCoding {
    PLATFORM_CLASS(QVBookmark)
public:
    static std::shared_ptr<QVBookmark> create() { return platform::makeObject<QVBookmark>(); }
    // The built-in form for one of the player's towns.
    static std::shared_ptr<QVBookmark> initWithHexX(std::int32_t hexX, std::int32_t hexY, std::string name);
    // A saved bookmark's form (a save request, or a record rebuilt by hand).
    static std::shared_ptr<QVBookmark> savedWithHexX(std::int32_t hexX, std::int32_t hexY, std::string name);

    static std::string keyFor(std::int32_t hexX, std::int32_t hexY);
    std::string key() const { return keyFor(hexX, hexY); }
    std::string defaultDisplayString() const;
    std::string description() const override;
    // Recomputes the friendly coordinates; a bookmark without a name takes its default one.
    void fillFields();

    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    bool isTown() const { return isTown_; }
    // False for an archived entry whose coordinates or name were of the wrong kind.
    bool isValidArchiveEntry() const { return valid_; }
    std::int32_t userHexX = 0, userHexY = 0;
    std::int32_t hexX = 0, hexY = 0;
    // Empty until `fillFields` when the server sent none.
    std::string name;

private:
    bool isTown_ = false;
    bool valid_ = true;
};
