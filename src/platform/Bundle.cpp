/*
 * Finds files by relative path in one or two root folders and reads values from Info.plist.
 * Resource lookups build a relative path, and pathForRelativePath checks it before touching the
 * disk, then tries the roots in order. One process-wide bundle sits in a mutex-guarded slot and is
 * made on the first call to main(). Replacing it destroys the old object, so references from
 * earlier main() calls must not be used afterwards.
 */
#include "platform/Bundle.h"

#include <cstdlib>
#include <memory>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "qv/build_paths.h"

namespace platform {

namespace fs = std::filesystem;

namespace {
std::mutex& mainBundleMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<Bundle>& mainBundleSlot() {
    static std::unique_ptr<Bundle> b;
    return b;
}
}  // namespace

Bundle& Bundle::main() {
    std::lock_guard lock(mainBundleMutex());
    auto& slot = mainBundleSlot();
    if (!slot) {
        const char* env = std::getenv("QV_BUNDLE_DIR");
        if (env && *env)
            slot = std::make_unique<Bundle>(fs::path(env));
        else
            slot = std::make_unique<Bundle>(fs::path(qv::build::kBundleDir), fs::path(qv::build::kBinaryDir) / "bundle");
    }
    return *slot;
}

void Bundle::resetMain() {
    {
        // The inner scope frees the mutex before main() locks it again; std::mutex is not
        // recursive, so holding it across that call would deadlock.
        std::lock_guard lock(mainBundleMutex());
        mainBundleSlot().reset();
    }
    main();
}

void Bundle::setMainRoot(const fs::path& root) {
    std::lock_guard lock(mainBundleMutex());
    mainBundleSlot() = std::make_unique<Bundle>(root);
}

Bundle::Bundle(fs::path root, std::optional<fs::path> generatedRoot)
    : root_(std::move(root)), generatedRoot_(std::move(generatedRoot)) {}

std::vector<fs::path> Bundle::roots() const {
    std::vector<fs::path> list{root_};
    if (generatedRoot_) list.push_back(*generatedRoot_);
    return list;
}

std::optional<fs::path> Bundle::pathForRelativePath(const std::string& relative) const {
    if (!isSafeRelativePath(relative)) return std::nullopt;
    std::error_code ec;
    for (const auto& root : roots()) {
        fs::path p = root / relative;
        // With an error_code this does not throw: a root that cannot be read counts as a miss and
        // the next is tried. A file in root_ hides one at the same path in the generated folder.
        if (fs::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

bool isSafeRelativePath(const std::string& relative) {
    if (relative.empty() || relative.front() == '/') return false;
    fs::path p(relative);
    for (const auto& part : p) {
        const auto s = part.string();
        // A trailing slash yields an empty last part, so "strings/" is refused, as is "a/../b"
        // although it would stay inside.
        if (s == ".." || s.empty()) return false;
    }
    // A std::string may hold a NUL, but system calls end the path there, so the file opened could
    // differ from the path checked.
    return relative.find('\0') == std::string::npos;
}

std::optional<fs::path> Bundle::pathForResource(const std::string& name, const std::string& ext,
                                                const std::string& subdir) const {
    std::string file = ext.empty() ? name : name + "." + ext;
    return pathForRelativePath(subdir.empty() ? file : subdir + "/" + file);
}

std::optional<std::string> Bundle::contentsOfResource(const std::string& name, const std::string& ext,
                                                      const std::string& subdir) const {
    auto p = pathForResource(name, ext, subdir);
    if (!p) return std::nullopt;
    std::string data;
    if (!readFile(*p, data)) return std::nullopt;
    return data;
}

const Dictionary& Bundle::infoDictionary() const {
    std::lock_guard lock(mutex_);
    if (!info_) {
        // Storing an empty dictionary first means a missing or unreadable Info.plist is looked for
        // once per bundle, not on each call. contentsOfResource does not take mutex_, so calling
        // it under the lock cannot deadlock.
        info_ = Dictionary();
        if (auto data = contentsOfResource("Info", "plist")) {
            Error err;
            auto v = PropertyList::parse(*data, &err);
            if (v && v->isDictionary())
                info_ = v->dictionary();
            else
                logError("Bundle: Info.plist is unreadable: %s", err.localizedDescription().c_str());
        }
    }
    return *info_;
}

std::string Bundle::identifier() const { return infoDictionary()["CFBundleIdentifier"].stringValue(); }
std::string Bundle::shortVersion() const { return infoDictionary()["CFBundleShortVersionString"].stringValue(); }
std::string Bundle::buildVersion() const { return infoDictionary()["CFBundleVersion"].stringValue(); }

}  // namespace platform
