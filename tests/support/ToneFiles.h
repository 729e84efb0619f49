#pragma once
// Sound files for the audio tests, written with libsndfile: a sine tone in any format it writes.
#include <sndfile.h>

#include <cmath>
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

// Bytes that no reader takes for a sound.
inline void writeJunk(const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputs("caff but not really a sound file at all", f);
    std::fclose(f);
}

}  // namespace qvtest
