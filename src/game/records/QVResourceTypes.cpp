/*
 * Keeps a table of resource names by type and derives icon names, paths and images from it. Names
 * must be registered before the lookups that need them, since an unregistered type yields no name
 * and its file name becomes "none". An image request runs from type to name to file name, then
 * loads that PNG from the bundle. The table is shared by all callers and guarded by one mutex.
 */
#include "game/records/QVResourceTypes.h"

#include <map>
#include <mutex>

#include "kit/ui/XKImage.h"
#include "platform/Bundle.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace {
struct Entry {
    std::string name, playerFacing;
};
// Not recursive: code holding it must not call another function that locks it. The icon functions
// take it only inside resourceNameForType.
std::mutex gMutex;

// A missing or unreadable file is logged, and a null picture is then passed on to
// imageWithPicture.
std::shared_ptr<XKImage> bundledPng(const std::string& name) {
    platform::ui::PicturePtr picture;
    if (auto path = platform::Bundle::main().pathForResource(name, "png")) {
        platform::Error error;
        if (auto bitmap = platform::Image::load(*path, &error))
            picture = platform::ui::Picture::create(std::make_shared<platform::Image>(std::move(*bitmap)));
        else
            platform::logWarning("QVResourceTypes: icon %s.png unreadable: %s", name.c_str(), error.localizedDescription().c_str());
    } else {
        platform::logWarning("QVResourceTypes: no icon %s.png in the bundle", name.c_str());
    }
    return XKImage::imageWithPicture(std::move(picture));
}
std::map<QVResourceType, Entry>& table() {
    // Built on first use, so names can be registered even while other static objects are being set
    // up.
    static std::map<QVResourceType, Entry> t;
    return t;
}
}  // namespace

std::string qvStringWithCapitalizedFirstLetter(const std::string& text) {
    if (text.empty()) return text;
    std::string out = text;
    const unsigned char first = static_cast<unsigned char>(out[0]);
    // Only an ASCII letter changes; a multibyte letter is left whole rather than cut apart.
    if (first >= 'a' && first <= 'z') out[0] = static_cast<char>(first - 'a' + 'A');
    return out;
}

void QVResourceTypes::registerResourceName(const std::string& name, const std::string& playerFacingName, QVResourceType type) {
    std::lock_guard lock(gMutex);
    // Registering a type again replaces both of its names.
    table()[type] = {name, playerFacingName};
}

std::optional<std::string> QVResourceTypes::resourceNameForType(QVResourceType type) {
    std::lock_guard lock(gMutex);
    auto it = table().find(type);
    // The name is copied out under the lock, so the caller's string stays valid if the entry is
    // replaced later.
    return it == table().end() ? std::nullopt : std::optional(it->second.name);
}

std::optional<std::string> QVResourceTypes::playerFacingResourceNameForType(QVResourceType type) {
    std::lock_guard lock(gMutex);
    auto it = table().find(type);
    return it == table().end() ? std::nullopt : std::optional(it->second.playerFacing);
}

QVResourceType QVResourceTypes::resourceTypeForName(const std::string& name) {
    std::lock_guard lock(gMutex);
    // Compares the internal name, not the player-facing one, and case counts. If two types share a
    // name, the first in type order wins.
    for (const auto& [type, e] : table())
        if (e.name == name) return type;
    return QVResourceType::None;
}

std::string QVResourceTypes::resourceIconImageNameFromResourceName(const std::string& name) {
    // "gold" gives "iconGold".
    return "icon" + qvStringWithCapitalizedFirstLetter(name);
}

std::string QVResourceTypes::resourceIconImageName(QVResourceType type) {
    auto name = resourceNameForType(type);
    return name ? resourceIconImageNameFromResourceName(*name) : "none";
}

std::shared_ptr<XKImage> QVResourceTypes::resourceIconImage(QVResourceType type) { return bundledPng(resourceIconImageName(type)); }

std::shared_ptr<XKImage> QVResourceTypes::floatyResourceIconImage(QVResourceType type) {
    return bundledPng(floatyIconFilenameForResource(type));
}

std::string QVResourceTypes::floatyIconFilenameForResource(QVResourceType type) {
    auto name = resourceNameForType(type);
    // "gold" gives "iconGoldProduction".
    return name ? "icon" + qvStringWithCapitalizedFirstLetter(*name) + "Production" : "none";
}

std::string QVResourceTypes::resourceImagePath(QVResourceType type) {
    auto name = resourceNameForType(type);
    // The name is used here without a capital: "gold" gives
    // "images/Buildings/goldpatch_Store.png". An unregistered type gives "images/Buildings/none",
    // with no extension.
    return "images/Buildings/" + (name ? *name + "patch_Store.png" : std::string("none"));
}
