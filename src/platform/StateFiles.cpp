#include "platform/StateFiles.h"

#include <chrono>

#include "platform/Log.h"

namespace platform {

namespace fs = std::filesystem;

fs::path moveFileAside(const fs::path& file, const std::string& why) {
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::error_code ec;
    fs::path aside;
    for (int n = 0; n < 100; ++n) {
        aside = file;
        aside += ".corrupt-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : std::string());
        if (!fs::exists(aside, ec)) break;
        aside.clear();
    }
    // Every name taken: renaming over one would lose an earlier file kept aside.
    if (aside.empty()) ec = std::make_error_code(std::errc::file_exists);
    else fs::rename(file, aside, ec);
    if (ec) {
        logError("%s could not be read (%s) and could not be moved aside: %s", file.c_str(), why.c_str(),
                 ec.message().c_str());
        return {};
    }
    logError("%s could not be read (%s); moved aside to %s", file.c_str(), why.c_str(), aside.c_str());
    return aside;
}

}  // namespace platform
