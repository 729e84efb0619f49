#pragma once
// Reads a development project description (the folder holding "project.pbxproj"), groups its
// files into a tree and types each file by its extension, so a tool can find every asset of a
// kind without an index. Only file types with a registered item class are loaded as items.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class XKProject;
class XKProjectGroup;

class XKProjectItem : public platform::Object {
    PLATFORM_CLASS(XKProjectItem)
public:
    XKProjectItem(const std::shared_ptr<XKProject>& project, const platform::Dictionary& dictionary);

    std::string name, path;
    std::optional<std::string> folderPath;
    int pathBase = 1;  // 1: relative to the project's parent folder; 0: to the parent group
    std::weak_ptr<XKProject> project;
    std::weak_ptr<XKProjectGroup> parentGroup;

    virtual std::string fullPath() const;
    virtual void refreshData() {}
    std::string description() const override;
};
using XKProjectItemPtr = std::shared_ptr<XKProjectItem>;

class XKProjectFile : public XKProjectItem {
    PLATFORM_CLASS(XKProjectFile)
public:
    using XKProjectItem::XKProjectItem;
    std::optional<std::filesystem::file_time_type> modificationDate;
    // Loads again when the file changed since the last load.
    void refreshData() override;
    // Where subclasses read the file.
    virtual void loadData() {}
};

class XKProjectGroup : public XKProjectItem {
    PLATFORM_CLASS(XKProjectGroup)
public:
    using XKProjectItem::XKProjectItem;
    std::vector<XKProjectItemPtr> children;
    void addChild(const XKProjectItemPtr& child);
    std::string fullPath() const override;
};

class XKProject : public platform::Object {
    PLATFORM_CLASS(XKProject)
public:
    using Factory = std::function<XKProjectItemPtr(const std::shared_ptr<XKProject>&, const platform::Dictionary&)>;

    static const std::map<std::string, std::string>& fileTypeDict();
    static std::optional<std::string> fileTypeForExtension(const std::string& extension);
    static void registerClass(Factory factory, const std::optional<std::string>& fileType);
    static Factory classForFileType(const std::optional<std::string>& fileType);
    static void registerClassForFileExtension(Factory factory, const std::string& extension);
    static Factory classForFileExtension(const std::string& extension);
    // Forgets every registration (tests).
    static void clearRegistrations();

    static std::shared_ptr<XKProject> create(std::filesystem::path projectURL);

    // Reads the description; false when it cannot be read.
    bool loadAssets();
    // Loads on first use; none when the extension's type has no items.
    std::optional<std::vector<XKProjectItemPtr>> filesForExtension(const std::string& extension);
    XKProjectItemPtr loadFileReference(const platform::Dictionary& object, const std::optional<std::string>& key);

    std::string fullPath() const { return projectURL_.string(); }
    std::string path() const { return projectURL_.string(); }
    std::string projectFolder() const { return projectURL_.parent_path().string(); }
    const std::filesystem::path& projectURL() const { return projectURL_; }

    const std::map<std::string, XKProjectItemPtr>& projectItems() const { return projectItems_; }
    const std::map<std::string, std::shared_ptr<XKProjectGroup>>& groups() const { return groups_; }
    const std::map<std::string, std::vector<XKProjectItemPtr>>& itemsByFileType() const { return itemsByFileType_; }

    XKProject() = default;

private:
    std::filesystem::path projectURL_;
    platform::Dictionary projectDict_;
    bool loaded_ = false;
    std::map<std::string, XKProjectItemPtr> projectItems_;
    std::map<std::string, std::vector<XKProjectItemPtr>> itemsByFileType_;
    std::map<std::string, std::shared_ptr<XKProjectGroup>> groups_;
};
