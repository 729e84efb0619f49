#pragma once
// Where local state lives. Documents, Library/Caches and Library/Preferences sit under one data
// folder (XDG data home by default). What must survive the loss of that folder (keychain,
// pasteboards, cloud store) lives in a per-user state folder outside it.
#include <filesystem>
#include <string>

namespace platform {

class Paths {
public:
    // The data folder: $QV_DATA_DIR, else $XDG_DATA_HOME/qvclient, else ~/.local/share/qvclient.
    static std::filesystem::path dataDir();
    static void setDataDir(const std::filesystem::path& dir);

    // The per-user folder outside the data folder: $QV_STATE_DIR, else $XDG_STATE_HOME/qvclient,
    // else ~/.local/state/qvclient.
    static std::filesystem::path userStateDir();
    static void setUserStateDir(const std::filesystem::path& dir);

    static std::filesystem::path documents();
    static std::filesystem::path library();
    static std::filesystem::path caches();
    static std::filesystem::path preferences();
    static std::filesystem::path temporary();

    // Creates the folder (and its parents) when missing; false when that failed.
    static bool ensureDir(const std::filesystem::path& dir);
};

// Writes a file atomically: a temporary file in the same folder, flushed, then renamed over
// the target. False (with the target untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size);
inline bool writeFileAtomically(const std::filesystem::path& path, const std::string& data) {
    return writeFileAtomically(path, data.data(), data.size());
}
// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& path, std::string& out);

}  // namespace platform
