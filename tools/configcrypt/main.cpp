// configcrypt OUT_DIR FILE.json...: encrypts plain configuration sources into OUT_DIR/<name>.jsonc.
// Each source is decoded first, so a malformed configuration fails the build instead of the game.
#include <cstdio>
#include <filesystem>
#include <string>

#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKConfiguration.h"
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
    for (int i = 2; i < argc; ++i) {
        const fs::path src = argv[i];
        std::string plain;
        if (!platform::readFile(src, plain)) {
            std::fprintf(stderr, "%s: cannot read\n", src.c_str());
            return 1;
        }
        platform::Error error;
        XKDecodeOptions options;
        options.useConfigurationSemantics = true;
        options.filename = src.filename().string();
        if (!xkDecodeJsonValue(plain, &error, options)) {
            std::fprintf(stderr, "%s: %s\n", src.c_str(), error.localizedDescription().c_str());
            return 1;
        }
        const std::string sealed = xkconfig::encrypt(plain);
        const fs::path dst = out / (src.stem().string() + ".jsonc");
        if (sealed.empty() || !platform::writeFileAtomically(dst, sealed)) {
            std::fprintf(stderr, "%s: cannot write\n", dst.c_str());
            return 1;
        }
    }
    return 0;
}
