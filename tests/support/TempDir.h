#pragma once
// A temporary folder removed at the end of a test, and small file helpers for tests of stores.
#include <filesystem>
#include <string>

namespace qvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A whole file's bytes; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);
// The copy a store moved aside as corrupt (its name holds ".corrupt-") in `dir`, or empty.
std::filesystem::path corruptCopyIn(const std::filesystem::path& dir);

}  // namespace qvtest
