// jsondecode FILE: decodes a file with the client's JSON decoder into dynamic values and prints
// them as strict JSON on standard output. A decoding error goes to standard error, exit status 1.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "JsonPrinter.h"
#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKValueCoding.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jsondecode FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "jsondecode: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string data;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
    std::fclose(f);

    XKDecodeOptions options;
    options.filename = argv[1];
    platform::Value value;
    try {
        value = xkDecodeJsonValue(data, options);
    } catch (const XKCodingException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::string out;
    jsondecode::appendStrictJson(out, value);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
