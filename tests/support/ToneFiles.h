#pragma once
// Sound files for the audio tests, written with libsndfile: a sine tone in any format it writes.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

// `seconds` of a sine at `hz` and `amplitude` (0..1), every channel alike. False when libsndfile
// refuses the format.
inline bool writeTone(const std::filesystem::path& path, int format, double seconds, int rate = 8000, int channels = 1,
                      double hz = 440, double amplitude = 0.5) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<double> samples(static_cast<std::size_t>(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i * channels + c)] = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
    const bool ok = sf_writef_double(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

// A CAF of IMA4 ADPCM packets (silent), the compressed effect format libsndfile does not read.
inline void writeIma4Caf(const std::filesystem::path& path, int packets = 100) {
    std::string out = "caff";
    auto be = [&out](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    be(1, 2);  // version
    be(0, 2);  // flags
    out += "desc";
    be(32, 8);
    double rate = 22050;
    std::uint64_t rateBits;
    std::memcpy(&rateBits, &rate, sizeof rate);
    be(rateBits, 8);
    out += "ima4";
    be(0, 4);   // flags
    be(34, 4);  // bytes per packet
    be(64, 4);  // frames per packet
    be(1, 4);   // channels
    be(0, 4);   // bits per channel
    out += "data";
    be(4 + static_cast<std::uint64_t>(packets) * 34, 8);
    be(0, 4);  // edit count
    out.append(static_cast<std::size_t>(packets) * 34, '\0');
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

// Bytes that no reader takes for a sound.
inline void writeJunk(const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputs("caff but not really a sound file at all", f);
    std::fclose(f);
}

}  // namespace qvtest
