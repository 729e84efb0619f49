// mapdump WORLD.json [OUT]: writes the client map dump of one world record, as the server sends
// it, to OUT or standard output. Progress and diagnostics go to standard error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "game/map/QVClientMapDump.h"
#include "game/records/QVWorldReader.h"
#include "kit/coding/XKValueCoding.h"

// Reads, decodes and checks the world before any output is opened. Wrong arguments exit with 2,
// every failure reported after that with 1.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mapdump WORLD.json [OUT]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mapdump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    platform::Error error;
    auto value = xkDecodeJsonValue(text.str(), &error);
    if (!value) {
        std::fprintf(stderr, "mapdump: %s: %s\n", argv[1], error.localizedDescription().c_str());
        return 1;
    }
    auto world = qvWorldFromValue(*value, &error);
    if (!world) {
        std::fprintf(stderr, "mapdump: %s: %s\n", argv[1], error.localizedDescription().c_str());
        return 1;
    }

    // The size is checked from the record alone, before the map data is built and before the
    // output is touched.
    if (const int64_t segments = qvClientMapDumpSegmentCount(*world); segments > kQVClientMapDumpMaxSegments) {
        std::fprintf(stderr, "mapdump: %s: the world's radius %d needs %lld segments; a dump takes at most %lld\n", argv[1],
                     world->radius, static_cast<long long>(segments), static_cast<long long>(kQVClientMapDumpMaxSegments));
        return 1;
    }
    // Opening with "wb" empties an existing file, so this waits until the world has been accepted;
    // a refused record leaves an earlier dump as it was.
    std::FILE* out = stdout;
    if (argc == 3) {
        out = std::fopen(argv[2], "wb");
        if (!out) {
            std::fprintf(stderr, "mapdump: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    QVMapData data(convertWorldToCPlusPlus(*world));
    // The first callback passes each piece to the file and returns false on a short write; the
    // second prints a dot to standard error as progress, kept apart from a dump on standard
    // output.
    bool ok = qvWriteClientMapDump(
        *world, data,
        [out](std::string_view s) { return std::fwrite(s.data(), 1, s.size(), out) == s.size(); },
        [] { std::fputc('.', stderr); });
    std::fputc('\n', stderr);
    // Buffered bytes may fail to reach the disk only at the flush or the close, so both results
    // count towards success.
    if (std::fflush(out) != 0) ok = false;
    if (out != stdout && std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "mapdump: write failed\n");
        return 1;
    }
    return 0;
}
