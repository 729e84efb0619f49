#pragma once
// Files of the source tree that benchmarks read (fixture worlds, bundle configurations, the
// development server's replies), found wherever the benchmark is started from.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

// The compiler cache turns the compiler's paths relative to the build directory, where the
// benchmarks are linked too, so a relative name of this header is taken from the executable's
// directory; an absolute one stands as it is.
inline const std::filesystem::path& qvBenchSourceRoot() {
    static const std::filesystem::path root = [] {
        std::filesystem::path header(__FILE__);
        if (header.is_relative()) {
            std::error_code error;
            const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
            header = (error ? std::filesystem::current_path() : exe.parent_path()) / header;
        }
        return header.lexically_normal().parent_path().parent_path();
    }();
    return root;
}

// The text of a file under the source root, or nothing when it cannot be read: a benchmark then
// stops with an error rather than measuring less than it says.
inline std::optional<std::string> qvBenchSourceText(const std::filesystem::path& relative) {
    std::ifstream in(qvBenchSourceRoot() / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
