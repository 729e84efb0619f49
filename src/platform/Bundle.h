#pragma once
// The read-only application bundle: the files under bundle/ (settings property lists, descriptor
// JSON, configurations, strings, data files), its version strings and its Info.plist values.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace platform {

class Bundle {
public:
    // The main bundle: $QV_BUNDLE_DIR, else the source tree's bundle/ folder with the files the
    // build generates for it (<build>/bundle) behind it.
    static Bundle& main();
    static void setMainRoot(const std::filesystem::path& root);
    // Back to the main bundle the process starts with.
    static void resetMain();

    explicit Bundle(std::filesystem::path root, std::optional<std::filesystem::path> generatedRoot = std::nullopt);

    const std::filesystem::path& root() const { return root_; }
    // The folders searched, in order: the root, then the generated files' folder when there is one.
    std::vector<std::filesystem::path> roots() const;
    // A relative path inside the bundle (looked up in each root); empty when missing or unsafe.
    std::optional<std::filesystem::path> pathForRelativePath(const std::string& relative) const;
    // "name.ext" inside the bundle (optionally inside a subfolder); empty when missing. Names
    // that would leave the bundle ("..", absolute paths) are refused.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& ext = {},
                                                         const std::string& subdir = {}) const;
    std::optional<std::string> contentsOfResource(const std::string& name, const std::string& ext = {},
                                                  const std::string& subdir = {}) const;

    // Info.plist values.
    const Dictionary& infoDictionary() const;
    std::string identifier() const;     // CFBundleIdentifier
    std::string shortVersion() const;   // CFBundleShortVersionString
    std::string buildVersion() const;   // CFBundleVersion

private:
    std::filesystem::path root_;
    std::optional<std::filesystem::path> generatedRoot_;
    mutable std::optional<Dictionary> info_;
    mutable std::mutex mutex_;
};

// True when `relative` stays inside its base folder: no "..", no root, no empty components.
bool isSafeRelativePath(const std::string& relative);

}  // namespace platform
