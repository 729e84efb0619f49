/*
 * Reads a project.pbxproj description into items kept by object key and by file type, and into a
 * tree of groups. Factories registered per file type build the file items, so registration has to
 * come before loading: references of a type without a factory are dropped. loadAssets first makes
 * items and groups, then links children to groups, then walks the referenced folders on disk,
 * whose paths may depend on those links. Project and groups own their items, while the links
 * upward are weak. Full paths are worked out on demand from these links.
 */
#include "kit/assets/XKProject.h"

#include <fmt/format.h>

#include <mutex>

#include "kit/assets/XKAssetMap.h"
#include "kit/assets/XKTextPropertyList.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StringUtils.h"

PLATFORM_CLASS_IMPL(XKProject, platform::Object)

const ::platform::ClassInfo& XKProjectItem::staticClassInfo() {
    // Built on the first call, which fetches the parent's info as well, so the order in which
    // source files are initialised does not matter.
    static const ::platform::ClassInfo info("XKProjectItem", &platform::Object::staticClassInfo(), nullptr);
    return info;
}
const ::platform::ClassInfo& XKProjectFile::staticClassInfo() {
    static const ::platform::ClassInfo info("XKProjectFile", &XKProjectItem::staticClassInfo(), nullptr);
    return info;
}
const ::platform::ClassInfo& XKProjectGroup::staticClassInfo() {
    static const ::platform::ClassInfo info("XKProjectGroup", &XKProjectItem::staticClassInfo(), nullptr);
    return info;
}

namespace fs = std::filesystem;

namespace {
std::mutex gRegistryMutex;
// Callers hold gRegistryMutex for as long as they use the returned map.
std::map<std::string, XKProject::Factory>& registry() {
    static std::map<std::string, XKProject::Factory> classes;
    return classes;
}
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
std::string joinOrEither(const std::string& base, const std::string& path) {
    if (base.empty()) return path;
    if (path.empty()) return base;
    return xkJoinPath(base, path);
}
}  // namespace

// --- items ------------------------------------------------------------------------------------

XKProjectItem::XKProjectItem(const std::shared_ptr<XKProject>& owner, const platform::Dictionary& d) : project(owner) {
    name = d.get<std::string>("name").value_or("");
    path = d.get<std::string>("path").value_or("");
    folderPath = d.get<std::string>("folderPath");
    if (name.empty()) name = platform::lastPathComponent(path);
    // A missing sourceTree, like one other than <group>, counts as relative to the project's
    // folder.
    pathBase = d.get<std::string>("sourceTree").value_or("") == "<group>" ? 0 : 1;
}

// Picks the base by pathBase first, then folderPath, then the parent group, which finds its own
// path the same way up the tree. When the project or parent is gone, the item's path comes back
// without a base.
std::string XKProjectItem::fullPath() const {
    std::string base;
    if (pathBase == 1) {
        if (auto p = project.lock()) base = p->projectFolder();
    } else if (folderPath) {
        base = parentOf(*folderPath);
    } else if (auto parent = parentGroup.lock()) {
        base = parent->fullPath();
    }
    return joinOrEither(base, path);
}

std::string XKProjectItem::description() const {
    return fmt::format("<{}: {}> {}", className(), static_cast<const void*>(this), path);
}

void XKProjectFile::refreshData() {
    std::error_code ec;
    auto when = fs::last_write_time(fullPath(), ec);
    // Data loaded before stays in place when the file's time cannot be read.
    if (ec) return;
    if (modificationDate && *modificationDate == when) return;
    loadData();
    // Stores the time read before loading, so a write during loadData shows up as a change at the
    // next call.
    modificationDate = when;
}

void XKProjectGroup::addChild(const XKProjectItemPtr& child) {
    if (!child) return;
    children.push_back(child);
    // Weak, as the group already owns the child. A child added to a second group has that one as
    // parent, yet stays listed in the first.
    child->parentGroup = std::static_pointer_cast<XKProjectGroup>(shared_from_this());
}

std::string XKProjectGroup::fullPath() const {
    // The top group starts at the project's folder whatever its sourceTree says. For
    // /p/Game.xcodeproj and an empty top path, a child group Classes with sourceTree <group> lies
    // at /p/Classes.
    if (parentGroup.lock()) return XKProjectItem::fullPath();
    auto p = project.lock();
    return joinOrEither(p ? p->projectFolder() : std::string(), path);
}

// --- project ----------------------------------------------------------------------------------

const std::map<std::string, std::string>& XKProject::fileTypeDict() {
    // xml and sub share one type, so asking filesForExtension for either gives the items of both.
    // Keys are case-sensitive: png is known, PNG is not.
    static const std::map<std::string, std::string> types{
        {"h", "sourcecode.header"}, {"m", "sourcecode.source"},   {"xcodeproj", "wrapper.project"},
        {"json", "text.json"},      {"xml", "text.xml"},          {"lwf", "animation.lwf"},
        {"ani", "animation.ani"},   {"mp3", "sound.mp3"},         {"png", "image.png"},
        {"jpg", "image.jpeg"},      {"pvr", "texture.pvr"},       {"ccz", "texture.pvr.ccz"},
        {"plist", "text.plist.xml"}, {"sub", "text.xml"},
    };
    return types;
}

std::optional<std::string> XKProject::fileTypeForExtension(const std::string& extension) {
    auto it = fileTypeDict().find(extension);
    return it == fileTypeDict().end() ? std::nullopt : std::optional<std::string>(it->second);
}

void XKProject::registerClass(Factory factory, const std::optional<std::string>& fileType) {
    if (!fileType) return;
    std::lock_guard lock(gRegistryMutex);
    // A later registration for the same type replaces the earlier one.
    registry()[*fileType] = std::move(factory);
}

XKProject::Factory XKProject::classForFileType(const std::optional<std::string>& fileType) {
    if (!fileType) return nullptr;
    std::lock_guard lock(gRegistryMutex);
    auto it = registry().find(*fileType);
    // Returned as a copy, so the factory runs after the lock is released and may itself register
    // classes.
    return it == registry().end() ? nullptr : it->second;
}

void XKProject::registerClassForFileExtension(Factory factory, const std::string& extension) {
    registerClass(std::move(factory), fileTypeForExtension(extension));
}

XKProject::Factory XKProject::classForFileExtension(const std::string& extension) { return classForFileType(fileTypeForExtension(extension)); }

void XKProject::clearRegistrations() {
    std::lock_guard lock(gRegistryMutex);
    registry().clear();
}

std::shared_ptr<XKProject> XKProject::create(fs::path projectURL) {
    auto project = std::make_shared<XKProject>();
    project->projectURL_ = std::move(projectURL);
    return project;
}

XKProjectItemPtr XKProject::loadFileReference(const platform::Dictionary& object, const std::optional<std::string>& key) {
    const auto type = object.get<std::string>("lastKnownFileType");
    Factory factory = classForFileType(type);
    if (!factory) return nullptr;
    XKProjectItemPtr item = factory(std::static_pointer_cast<XKProject>(shared_from_this()), object);
    if (!item) return nullptr;
    itemsByFileType_[*type].push_back(item);
    // Entries found by walking folders come without a key and are reached through
    // itemsByFileType_, not projectItems_.
    if (key) projectItems_[*key] = item;
    return item;
}

bool XKProject::loadAssets() {
    // Set before reading, so after a failure filesForExtension does not try again; a direct call
    // of loadAssets does.
    loaded_ = true;
    projectItems_.clear();
    itemsByFileType_.clear();
    groups_.clear();
    std::string text;
    if (!platform::readFile(projectURL_ / "project.pbxproj", text)) return false;
    // The text form first; XML and binary descriptions go through the platform's reader.
    platform::Error error;
    auto value = xkParseTextPropertyList(text, &error);
    if (!value) value = platform::PropertyList::parse(text);
    if (!value || !value->isDictionary()) {
        platform::logWarning("Could not read %s: %s", (projectURL_ / "project.pbxproj").c_str(), error.localizedDescription().c_str());
        return false;
    }
    projectDict_ = value->dictionary();
    const platform::Value* objects = projectDict_.find("objects");
    // A description without objects was still read, so the result is true with no items.
    if (!objects || !objects->isDictionary()) return true;

    auto self = std::static_pointer_cast<XKProject>(shared_from_this());
    std::vector<std::pair<std::shared_ptr<XKProjectGroup>, platform::Array>> pending;
    for (const auto& [key, object] : objects->dictionary()) {
        if (!object.isDictionary()) continue;
        const auto isa = object.get<std::string>("isa").value_or("");
        if (isa == "PBXFileReference") {
            loadFileReference(object.dictionary(), key);
        } else if (isa == "PBXGroup") {
            auto group = std::make_shared<XKProjectGroup>(self, object.dictionary());
            projectItems_[key] = group;
            groups_[key] = group;
            const platform::Value* children = object.find("children");
            // Children are named by key and may stand later in the dictionary than their group, so
            // linking waits until the whole of it has been read.
            pending.emplace_back(group, children && children->isArray() ? children->array() : platform::Array{});
        }
    }
    for (auto& [group, children] : pending)
        for (const auto& child : children) {
            if (!child.isString()) continue;
            auto it = projectItems_.find(child.string());
            if (it != projectItems_.end()) group->addChild(it->second);
        }

    // A copy, because loadFileReference may add subfolders to this very list during the loop. The
    // recursive walk covers those anyway.
    auto folders = itemsByFileType_.count("folder") ? itemsByFileType_["folder"] : std::vector<XKProjectItemPtr>{};
    for (const auto& folder : folders) {
        const std::string root = folder->fullPath();
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string sub = fs::relative(it->path(), root, ec).generic_string();
            const std::string ext = it->path().extension().string();
            std::optional<std::string> type = ext.empty() ? std::optional<std::string>("folder") : fileTypeForExtension(ext.substr(1));
            if (!type) continue;
            // With folder art at /p/art, the file ui/a.png gets the path art/ui/a.png; fullPath
            // then takes the parent of folderPath, /p, and gives /p/art/ui/a.png. That branch is
            // reached because <group> sets pathBase to 0.
            platform::Dictionary d{{"sourceTree", "<group>"},
                                   {"name", xkJoinPath(folder->name, sub)},
                                   {"path", xkJoinPath(folder->name, sub)},
                                   {"lastKnownFileType", *type},
                                   {"folderPath", root}};
            loadFileReference(d, std::nullopt);
        }
    }
    return true;
}

std::optional<std::vector<XKProjectItemPtr>> XKProject::filesForExtension(const std::string& extension) {
    if (!loaded_) loadAssets();
    auto type = fileTypeForExtension(extension);
    // An unknown extension gives the same empty result as a known type without items.
    if (!type) return std::nullopt;
    auto it = itemsByFileType_.find(*type);
    if (it == itemsByFileType_.end()) return std::nullopt;
    return it->second;
}
