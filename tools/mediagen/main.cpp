// mediagen OUT_DIR SOUND_LIST [--seed N]: synthesises the bundle's sounds and effect files.
//
// Every sound named in SOUND_LIST (one file name a line, "#" comments) is written to OUT_DIR:
// ".caf" as 16-bit little-endian mono CAF (the OpenAL path), ".aifc" as AIFF-C with big-endian
// 16-bit PCM (the compressed-audio player's path), ".mp3" as MPEG layer III. Each sound is drawn
// from a generator seeded by its name and the seed, so a run gives the same bytes every time.
// The emitters' particle files (soft-disc textures inline) and "emitters.json", which defines
// "Battle", the battle replay's effects and "Test", are written beside them with the sounds they use.
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Encodings.h"

namespace fs = std::filesystem;

namespace {
// Samples per second, shared by the generators and the file writers. Sample i lies at i / kRate
// seconds.
constexpr int kRate = 22050;

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    // Each draw moves the state on, so the order and number of draws shape a sound: one more draw
    // in a generator changes every value drawn after it.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        // The sum and the products are meant to wrap at 64 bits, which unsigned arithmetic
        // defines.
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint64_t state_;
};

// 64-bit FNV-1a. Unlike std::hash, whose values may differ between libraries, it gives a name the
// same seed everywhere. Reading unsigned chars keeps bytes above 127 from being sign-extended.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

using Samples = std::vector<double>;

// The sample count is cut to a whole number: 0.25 seconds is 5512.5 samples and gives 5512.
Samples silence(double seconds) { return Samples(static_cast<std::size_t>(seconds * kRate), 0.0); }

// Partials with a short attack, an exponential decay and a pitch glide.
Samples chime(Random& r, double seconds) {
    // The partials are summed first and the envelope is laid over the sum, so they all start and
    // fade together.
    Samples s = silence(seconds);
    const double base = r.range(260, 780);
    const double glide = r.range(-0.3, 0.6);
    // Gives 2, 3 or 4 partials, as unit() stays below 1.
    const int partials = 2 + static_cast<int>(r.unit() * 3);
    const double decay = r.range(3, 8);
    for (int p = 1; p <= partials; ++p) {
        const double amp = 0.5 / p;
        double phase = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The phase is summed step by step because the frequency changes along the way. A
            // glide of 0.6 ends at 1.6 times the start, so the highest partial reaches at most 780
            // * 4 * 1.6 = 4992 Hz, below half the sample rate.
            phase += 2 * M_PI * base * p * (1 + glide * t / seconds) / kRate;
            s[i] += amp * std::sin(phase);
        }
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The gain rises from 0 over the first 10 ms, which avoids a click at the start.
        s[i] *= std::min(1.0, t / 0.01) * std::exp(-decay * t);
    }
    return s;
}

// A buzzing voice: one syllable for each word of the name, with vibrato.
Samples voice(Random& r, const std::string& name) {
    // Words are counted by their underscores: a name with two of them has three syllables and
    // lasts 3 * 0.22 + 0.1 = 0.76 seconds.
    const int syllables = 1 + static_cast<int>(std::count(name.begin(), name.end(), '_'));
    const double syllable = 0.22;
    Samples s = silence(syllables * syllable + 0.1);
    const double pitch = r.range(95, 160);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int k = static_cast<int>(t / syllable);
        const double within = t - k * syllable;
        // The vibrato sways the pitch by 3 percent 5.5 times a second, and every second syllable
        // is spoken 12 percent higher.
        const double f = pitch * (1 + 0.03 * std::sin(2 * M_PI * 5.5 * t)) * (k % 2 ? 1.12 : 1.0);
        // This phase counts cycles, not radians, so its fractional part gives the sawtooth between
        // -1 and 1 directly.
        phase += f / kRate;
        const double saw = 2 * (phase - std::floor(phase)) - 1;
        // Each syllable swells and fades as half a sine over its first 90 percent, then stays
        // silent for about 22 ms. The 0.1 seconds after the last syllable are silent too.
        const double env = k < syllables ? std::sin(M_PI * std::min(1.0, within / (syllable * 0.9))) : 0.0;
        s[i] = 0.35 * saw * env;
    }
    return s;
}

// Low-passed noise and a hum whose ends meet, so the loop has no click.
Samples ambience(Random& r, double seconds) {
    Samples s = silence(seconds);
    double low = 0;
    const double hum = r.range(50, 70);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A one-pole low-pass filter: low moves 2 percent of the way to each new noise value,
        // which leaves mostly the deep part of the noise.
        low += 0.02 * (r.range(-1, 1) - low);
        const double t = static_cast<double>(i) / kRate;
        // The hum is rounded to whole cycles over the loop, so it ends in the phase it began with.
        // At 4 seconds, 63.3 Hz would be 253.2 cycles; it becomes 253, or 63.25 Hz.
        s[i] = 1.5 * low + 0.08 * std::sin(2 * M_PI * std::round(hum * seconds) / seconds * t);
    }
    // The noise does not meet itself at the ends, so 1102 samples, about 50 ms, are faded on each
    // side down to 0 at the first and last sample. The sound must be at least that long, or the
    // index from the end would leave the buffer.
    const std::size_t fade = kRate / 20;
    for (std::size_t i = 0; i < fade; ++i) {
        const double w = static_cast<double>(i) / fade;
        s[i] *= w;
        s[s.size() - 1 - i] *= w;
    }
    return s;
}

// Four chords of three notes, fading in over the first three seconds and out over the last.
Samples theme(Random& r, double seconds) {
    Samples s = silence(seconds);
    const double roots[] = {220.0, 174.61, 261.63, 196.0};
    const double shift = r.range(0.98, 1.02);
    const double chord = seconds / 4;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // For 8 seconds each chord lasts 2. The minimum keeps the index inside roots even if
        // rounding carries t / chord to 4.
        const int c = std::min(3, static_cast<int>(t / chord));
        const double root = roots[c] * shift;
        double v = 0;
        // The ratios 1, 5/4 and 3/2 build a major triad on the root.
        for (double ratio : {1.0, 1.25, 1.5}) v += std::sin(2 * M_PI * root * ratio * t);
        const double within = t - c * chord;
        // The chord sinks to silence within 50 ms of both its edges, which hides the jump in the
        // waves when the root changes.
        const double swell = std::min(1.0, within / 0.05) * std::min(1.0, (chord - within) / 0.05);
        const double fade = std::min(1.0, t / 3.0) * std::min(1.0, (seconds - t) / 1.0);
        // Three sines add up to at most 3, so the peak stays within 0.36.
        s[i] = 0.12 * v * swell * fade;
    }
    return s;
}

// A burst of noise with a falling rumble.
Samples blast(Random& r, double seconds) {
    Samples s = silence(seconds);
    double low = 0, phase = 0;
    const double decay = r.range(4, 7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        low += 0.15 * (r.range(-1, 1) - low);
        // The rumble slides from 90 Hz at the start to 40 Hz at the end; summing the phase keeps
        // the wave unbroken while it falls.
        phase += 2 * M_PI * (90 - 50 * t / seconds) / kRate;
        // The attack takes 5 ms, half that of a chime, and the decay starts at once.
        s[i] = (1.2 * low + 0.4 * std::sin(phase)) * std::min(1.0, t / 0.005) * std::exp(-decay * t);
    }
    return s;
}

// Chooses the generator by the name up to its first dot, and the first match wins: a name starting
// with VO is a voice even if it contains "explosion". Names that match nothing become chimes.
// Lengths drawn here come from the same generator as the sound itself.
Samples soundFor(const std::string& file, Random& r) {
    const std::string stem = file.substr(0, file.find('.'));
    if (stem == "ambiance") return ambience(r, 4.0);
    if (stem.rfind("theme", 0) == 0) return theme(r, 8.0);
    if (stem.rfind("VO", 0) == 0) return voice(r, stem);
    if (stem.find("explosion") != std::string::npos) return blast(r, r.range(0.6, 0.9));
    if (stem.find("gunfire") != std::string::npos) return blast(r, 0.25);
    return chime(r, r.range(0.35, 0.8));
}

// Clamping comes before the conversion because the generators may go beyond 1: four chime partials
// can add up to 0.5 + 0.25 + 0.17 + 0.125, about 1.04. The scale is symmetric, so -1 gives -32767.
std::vector<std::int16_t> pcm16(const Samples& s) {
    std::vector<std::int16_t> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(s[i], -1.0, 1.0) * 32767));
    return out;
}

// Appends the lowest bytes of v, highest first: 0x1234 in 2 bytes gives 12 34. Bits above the
// given width are dropped.
void putBE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The AIFF 80-bit extended float of a whole sample rate.
void putExtended(std::string& out, std::uint32_t rate) {
    int exponent = 16383 + 31;
    std::uint64_t mantissa = rate;
    while (!(mantissa & (1ULL << 63))) {
        mantissa <<= 1;
        --exponent;
    }
    putBE(out, static_cast<std::uint64_t>(exponent), 2);
    putBE(out, mantissa, 8);
}

// Builds the whole file in memory, since each chunk and the enclosing form state their size ahead
// of their data.
bool writeAifc(const fs::path& path, const std::vector<std::int16_t>& samples) {
    std::string comm, ssnd, body;
    putBE(comm, 1, 2);  // channels
    putBE(comm, samples.size(), 4);
    putBE(comm, 16, 2);
    putExtended(comm, kRate);
    comm += "NONE";
    const std::string compressionName = "not compressed";
    comm.push_back(static_cast<char>(compressionName.size()));
    comm += compressionName;
    // The name is stored with a length byte and padded to an even length. The 37 bytes so far
    // become 38, and this padding counts in the chunk's size.
    if (comm.size() % 2) comm.push_back('\0');
    putBE(ssnd, 0, 4);  // offset
    putBE(ssnd, 0, 4);  // block size
    for (std::int16_t v : samples) putBE(ssnd, static_cast<std::uint16_t>(v), 2);

    // Appends one chunk to body. The pad byte that keeps the next chunk on an even offset is left
    // out of the stated size.
    auto chunk = [&](const char* id, const std::string& data) {
        body += id;
        putBE(body, data.size(), 4);
        body += data;
        if (data.size() % 2) body.push_back('\0');
    };
    std::string fver;
    putBE(fver, 0xA2805140, 4);  // AIFF-C version 1
    // The form type opens the body and counts in the FORM size, so it must be set before the first
    // chunk is added.
    body = "AIFC";
    chunk("FVER", fver);
    chunk("COMM", comm);
    chunk("SSND", ssnd);
    std::string file = "FORM";
    putBE(file, body.size(), 4);
    file += body;
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

bool writeWithSndfile(const fs::path& path, int format, const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        // No handle exists after a failed open, so the library is asked with a null one for the
        // reason.
        std::cerr << "mediagen: " << path << ": " << sf_strerror(nullptr) << "\n";
        return false;
    }
    const auto frames = static_cast<sf_count_t>(samples.size());
    // With one channel a frame is a single sample, so the counts can be compared directly.
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

bool writeSound(const fs::path& dir, const std::string& name, std::uint64_t seed) {
    // The seed comes from the full name with its extension, not from the place in the list.
    // Reordering the list changes no sound, while the same stem in two formats gives two different
    // sounds.
    Random r(fnv1a(name) ^ seed);
    const auto samples = pcm16(soundFor(name, r));
    const std::string ext = fs::path(name).extension().string();
    if (ext == ".aifc") return writeAifc(dir / name, samples);
    if (ext == ".caf") return writeWithSndfile(dir / name, SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, samples);
    if (ext == ".mp3") return writeWithSndfile(dir / name, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, samples);
    std::cerr << "mediagen: " << name << ": no sound format for that extension\n";
    return false;
}

// ---- particles

// A white disc whose alpha falls smoothly from the centre to the rim.
std::string softDiscPng(int size, double hardness) {
    // Four bytes a pixel. The white is kept even where alpha is 0, so blending neighbouring pixels
    // brings in no dark fringe.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The distance is measured from the middle of the pixel grid in units of half the
            // size. For 32 pixels a corner lies at about 1.37 and is clamped to alpha 0.
            const double d = std::hypot(x - c, y - c) / (size / 2.0);
            // A greater hardness lowers the exponent and fills the disc: halfway to the rim, 0.2
            // gives an alpha of 0.29 and 0.9 gives 0.47.
            const double a = std::pow(std::clamp(1 - d, 0.0, 1.0), 2.0 - hardness);
            auto* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
    std::string png;
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    // libpng reports an error by jumping back here. The empty string returned is what
    // writeParticles takes as failure.
    if (setjmp(png_jmpbuf(write))) {
        png_destroy_write_struct(&write, &info);
        return {};
    }
    png_set_write_fn(
        write, &png,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(write, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write, info);
    for (int y = 0; y < size; ++y) png_write_row(write, &rgba[static_cast<std::size_t>(y) * size * 4]);
    png_write_end(write, nullptr);
    png_destroy_write_struct(&write, &info);
    return png;
}

// One emitter's settings, filled by position in kParticles, so a new field must keep the two in
// step. The hardness shapes only the texture and is not written to the XML; start and finish are
// red, green, blue and alpha.
struct Particles {
    const char* file;
    int maxParticles;
    double lifespan, duration, speed, angleVariance, startSize, finishSize, gravityY, hardness;
    double start[4], finish[4];
};

bool writeParticles(const fs::path& dir, const Particles& p) {
    const auto png = softDiscPng(32, p.hardness);
    // The texture is stored in the XML itself, compressed with gzip and then turned into base64
    // text, so an emitter needs no picture file beside it.
    const auto packed = platform::gzipDeflate(png);
    if (png.empty() || !packed) return false;
    const std::string data = platform::base64Encoding(*packed);
    // Taking the array by reference to exactly four numbers lets the compiler refuse a colour of
    // another length.
    auto colour = [](const char* tag, const double (&c)[4]) {
        std::ostringstream o;
        o << "  <" << tag << " red=\"" << c[0] << "\" green=\"" << c[1] << "\" blue=\"" << c[2] << "\" alpha=\"" << c[3]
          << "\"/>\n";
        return o.str();
    };
    std::ostringstream x;
    // The spreads are derived, not set for each emitter: a third of the speed and a quarter of the
    // lifespan and start size. A speed of 180 gets a variance of 60.
    x << "<particleEmitterConfig>\n"
      << "  <texture name=\"" << fs::path(p.file).stem().string() << ".png\" data=\"" << data << "\"/>\n"
      << "  <sourcePositionVariance x=\"4\" y=\"4\"/>\n"
      << "  <speed value=\"" << p.speed << "\"/>\n  <speedVariance value=\"" << p.speed / 3 << "\"/>\n"
      << "  <particleLifeSpan value=\"" << p.lifespan << "\"/>\n  <particleLifespanVariance value=\"" << p.lifespan / 4
      << "\"/>\n"
      << "  <angle value=\"270\"/>\n  <angleVariance value=\"" << p.angleVariance << "\"/>\n"
      << "  <gravity x=\"0\" y=\"" << p.gravityY << "\"/>\n"
      << "  <radialAcceleration value=\"0\"/>\n  <tangentialAcceleration value=\"0\"/>\n"
      << colour("startColor", p.start) << "  <startColorVariance red=\"0.05\" green=\"0.05\" blue=\"0.05\" alpha=\"0\"/>\n"
      << colour("finishColor", p.finish) << "  <finishColorVariance red=\"0\" green=\"0\" blue=\"0\" alpha=\"0\"/>\n"
      << "  <maxParticles value=\"" << p.maxParticles << "\"/>\n"
      << "  <startParticleSize value=\"" << p.startSize << "\"/>\n  <startParticleSizeVariance value=\"" << p.startSize / 4
      << "\"/>\n"
      << "  <finishParticleSize value=\"" << p.finishSize << "\"/>\n  <finishParticleSizeVariance value=\"0\"/>\n"
      << "  <duration value=\"" << p.duration << "\"/>\n  <emitterType value=\"0\"/>\n"
      << "  <blendFuncSource value=\"770\"/>\n  <blendFuncDestination value=\"1\"/>\n"
      << "</particleEmitterConfig>\n";
    std::ofstream out(dir / p.file, std::ios::binary);
    out << x.str();
    return static_cast<bool>(out);
}

// The file names must match those in kEmittersJson, which refers to the emitters by name.
const Particles kParticles[] = {
    {"battle_flash.pex", 60, 0.4, 0.2, 140, 360, 30, 4, 0, 0.6, {1, 0.9, 0.6, 1}, {1, 0.4, 0.1, 0}},
    {"battle_smoke.pex", 40, 1.4, 0.6, 30, 60, 24, 48, -20, 0.2, {0.4, 0.4, 0.4, 0.7}, {0.2, 0.2, 0.2, 0}},
    {"battle_sparks.pex", 50, 0.6, 0.3, 180, 40, 6, 2, 200, 0.9, {1, 0.8, 0.3, 1}, {1, 0.3, 0, 0}},
    {"test_sparkle.pex", 30, 0.8, 0.5, 80, 360, 16, 2, 0, 0.5, {0.6, 0.8, 1, 1}, {1, 1, 1, 0}},
};

// These are the sounds kEmittersJson names. main adds them to the list, so a sound newly used
// there must be entered here or be in SOUND_LIST.
const char* const kEmitterSounds[] = {"battle_explosion_1.caf", "battle_explosion_2.caf", "battle_explosion_3.caf",
                                      "battle_gunfire.caf", "test_chime.caf"};

// "Battle": a flash with one of three explosions, then smoke or sparks with gunfire; the battle
// replay's muzzle, hit, trail, death and explosion effects; "Test": a sparkle and a chime.
const char* const kEmittersJson = R"({
  "Battle": {"batches": [
    {"time": 0,
     "effects": [{"particleSystems": [{"name": "battle_flash.pex", "burst": true, "burstDuration": 0.2}]}],
     "sounds": [{"files": ["battle_explosion_1.caf", "battle_explosion_2.caf", "battle_explosion_3.caf"]}]},
    {"time": 0.3,
     "effects": [{"mode": "random", "particleSystems": [
       {"name": "battle_smoke.pex", "burst": true, "offsetRanges": {"x": [-12, 12], "y": [-6, 6]}},
       {"name": "battle_sparks.pex", "burst": true, "location": [0, -8]}]}],
     "sounds": [{"mode": "all", "files": ["battle_gunfire.caf"]}]}
  ]},
  "muzzle_small": {"batches": [
    {"time": 0, "effects": [{"particleSystems": [{"name": "battle_sparks.pex", "burst": true, "burstDuration": 0.05}]}],
     "sounds": [{"files": ["battle_gunfire.caf"]}]}
  ]},
  "muzzle_large": {"batches": [
    {"time": 0, "effects": [{"particleSystems": [{"name": "battle_flash.pex", "burst": true, "burstDuration": 0.08}]}],
     "sounds": [{"files": ["battle_explosion_1.caf"]}]}
  ]},
  "hit_small": {"batches": [
    {"time": 0, "effects": [{"particleSystems": [{"name": "battle_sparks.pex", "burst": true, "burstDuration": 0.05}]}]}
  ]},
  "smoke_trail": {"batches": [
    {"time": 0, "effects": [{"particleSystems": [{"name": "battle_smoke.pex", "burst": true, "burstDuration": 0.1}]}]}
  ]},
  "death_small": {"batches": [
    {"time": 0, "effects": [{"particleSystems": [{"name": "battle_smoke.pex", "burst": true, "burstDuration": 0.2}]}]}
  ]},
  "explosion_small": {"batches": [
    {"time": 0, "effects": [{"particleSystems": [{"name": "battle_flash.pex", "burst": true, "burstDuration": 0.15}]}],
     "sounds": [{"files": ["battle_explosion_2.caf"]}]}
  ]},
  "explosion_large": {"batches": [
    {"time": 0, "effects": [{"particleSystems": [{"name": "battle_flash.pex", "burst": true, "burstDuration": 0.25}]}],
     "sounds": [{"files": ["battle_explosion_3.caf"]}]},
    {"time": 0.2, "effects": [{"particleSystems": [{"name": "battle_smoke.pex", "burst": true}]}]}
  ]},
  "Test": {"batches": [
    {"time": 0,
     "effects": [{"particleSystems": [{"name": "test_sparkle.pex", "burst": true}]}],
     "sounds": [{"files": ["test_chime.caf"]}]}
  ]}
}
)";
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: mediagen OUT_DIR SOUND_LIST [--seed N]\n";
        return 2;
    }
    const fs::path out = argv[1];
    std::uint64_t seed = 27;
    // The last --seed wins, and one at the very end with no value after it is ignored.
    for (int i = 3; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seed") seed = std::stoull(argv[i + 1]);
    std::error_code ec;
    fs::create_directories(out, ec);

    std::vector<std::string> names;
    std::ifstream list(argv[2]);
    if (!list) {
        std::cerr << "mediagen: cannot read " << argv[2] << "\n";
        return 1;
    }
    for (std::string line; std::getline(list, line);) {
        // Trimming the carriage return lets lists with Windows line ends work. On a blank line the
        // search finds nothing, and npos + 1 wraps to 0, so the whole line is erased.
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    // A sound that is also in the list is simply written twice with the same bytes, as its seed
    // depends on the name and not on the turn.
    names.insert(names.end(), std::begin(kEmitterSounds), std::end(kEmitterSounds));

    bool ok = true;
    for (const auto& name : names) {
        // Names with a slash or a leading ".." are refused, since the name is joined to OUT_DIR as
        // it is. The run goes on but ends with status 1.
        if (name.find('/') != std::string::npos || name.rfind("..", 0) == 0) {
            std::cerr << "mediagen: " << name << ": not a plain file name\n";
            ok = false;
            continue;
        }
        // The call stands before the && so that it runs even after an earlier failure; one bad
        // name does not keep the others from being written.
        ok = writeSound(out, name, seed) && ok;
    }
    for (const auto& p : kParticles) ok = writeParticles(out, p) && ok;
    std::ofstream(out / "emitters.json", std::ios::binary) << kEmittersJson;
    if (!ok) return 1;
    // The stamp comes last and only when all sounds and particle files reported success. A failed
    // run leaves an earlier stamp as it was. The count includes the emitters' sounds, repeats
    // among them.
    std::ofstream(out / "mediagen.stamp") << names.size() << " sounds\n";
    return 0;
}
