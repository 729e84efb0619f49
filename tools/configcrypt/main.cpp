// configcrypt OUT_DIR FILE.json...: encrypts plain configuration sources into OUT_DIR/<name>.jsonc.
// Each source is decoded first, and the members of the classes the client registers are checked
// for values of a kind they cannot take, so a malformed configuration fails the build instead of
// the game.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/QVScreenClasses.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKConfigurationCheck.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR FILE.json...\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    std::vector<fs::path> sources(argv + 2, argv + argc);
    std::vector<std::string> plains(sources.size());
    XKConfigurationCheck check;
    // The syntax pass runs before any class is registered: its notes on class names say nothing.
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const fs::path& src = sources[i];
        if (!platform::readFile(src, plains[i])) {
            std::fprintf(stderr, "%s: cannot read\n", src.c_str());
            return 1;
        }
        platform::Error error;
        XKDecodeOptions options;
        options.useConfigurationSemantics = true;
        options.filename = src.filename().string();
        if (!xkDecodeJsonValue(plains[i], &error, options)) {
            std::fprintf(stderr, "%s: %s\n", src.c_str(), error.localizedDescription().c_str());
            return 1;
        }
        check.addFile(src.string(), plains[i]);
    }
    platform::setLogSink(nullptr);

    qvRegisterScreenClasses();
    std::vector<std::string> faults;
    try {
        faults = check.faults();
    } catch (const XKCodingException& e) {
        std::fprintf(stderr, "configcrypt: %s\n", e.what());
        return 1;
    }
    for (const auto& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    if (!faults.empty()) return 1;

    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string sealed = xkconfig::encrypt(plains[i]);
        const fs::path dst = out / (sources[i].stem().string() + ".jsonc");
        if (sealed.empty() || !platform::writeFileAtomically(dst, sealed)) {
            std::fprintf(stderr, "%s: cannot write\n", dst.c_str());
            return 1;
        }
    }
    return 0;
}
