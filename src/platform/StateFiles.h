#pragma once
// Helpers for the small state files the platform stand-ins keep: an unreadable file is moved
// aside (never silently replaced) so that its contents can still be recovered.
#include <filesystem>
#include <string>

namespace platform {

// Renames `file` to "<file>.corrupt-<seconds>[-n]" and logs why. Answers the new path, or an
// empty path when the file could not be moved (it is then left where it was).
std::filesystem::path moveFileAside(const std::filesystem::path& file, const std::string& why);

// Removes, anywhere under `root`, the temporary files ("<name>.tmp.<pid>.<n>") that atomic writes
// of processes no longer running left behind when they were killed mid-write. Those of a live
// process are left to it. Answers how many were removed.
std::size_t removeStaleTempFiles(const std::filesystem::path& root);

}  // namespace platform
