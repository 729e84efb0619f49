#pragma once
// The resource types (QVResourceType; power is shown as fuel): internal name, player-facing name
// and the names of their icons. Filled once at start-up; a restart registers the same names again.
// A record's wire number becomes a QVResourceType where it is read (qvResourceTypeFromWire).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/data/QVBuildingStaticObject.h"

class XKImage;

class QVResourceTypes {
public:
    static void registerResourceName(const std::string& name, const std::string& playerFacingName, QVResourceType type);
    static std::optional<std::string> resourceNameForType(QVResourceType type);
    // The first type registered under the name; None when none.
    static QVResourceType resourceTypeForName(const std::string& name);
    static std::optional<std::string> playerFacingResourceNameForType(QVResourceType type);
    // "icon" and the name with its first letter upper-cased ("iron" gives "iconIron").
    static std::string resourceIconImageNameFromResourceName(const std::string& name);
    // The type's icon name, "none" when the type is not registered.
    static std::string resourceIconImageName(QVResourceType type);
    // The bundle's "<icon name>.png" as a kit image; one without a picture (and a log line) when
    // the file is missing or unreadable.
    static std::shared_ptr<XKImage> resourceIconImage(QVResourceType type);
    // The icon of floating production texts ("iconIronProduction"), "none" when not registered.
    static std::string floatyIconFilenameForResource(QVResourceType type);
    static std::shared_ptr<XKImage> floatyResourceIconImage(QVResourceType type);
    // The store picture of the type's resource patch ("images/Buildings/ironpatch_Store.png").
    static std::string resourceImagePath(QVResourceType type);
};

// The first letter upper-cased and the rest unchanged; an empty text stays empty and a first
// letter of more than one byte is kept whole.
std::string qvStringWithCapitalizedFirstLetter(const std::string& text);
