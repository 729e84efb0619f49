// PowerVR texture files (the legacy 52-byte header), plain and gzipped, and the PVRTC decoder.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Image.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPPvrtc.h"
#include "scenegraph/SPTexture.h"

namespace {

constexpr std::size_t kHeaderSize = 52;
// Far above any texture the GL takes (4096 x 4096 RGBA with mipmaps is about 90 MB).
constexpr std::size_t kMaxDataLength = 128u * 1024 * 1024;

// Builds a little-endian word byte by byte, so neither the host's byte order nor the alignment of
// the pointer matters. The caller makes sure that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

[[noreturn]] void invalid(const char* reason) { SPException::raise("FileInvalid", reason); }

// The alpha mask matters for the PVRTC types only, where a nonzero mask selects the variant with
// alpha. Returns -1 for a type that is not supported.
int formatForPixelType(std::uint32_t type, std::uint32_t alphaMask) {
    switch (type) {
    case 0x10: return SPTextureFormat4444;
    case 0x11: return SPTextureFormat5551;
    case 0x12: return SPTextureFormatRGBA;
    case 0x13: return SPTextureFormat565;
    case 0x15: return SPTextureFormat888;
    case 0x16: return SPTextureFormatI8;
    case 0x17: return SPTextureFormatAI88;
    case 0x18: return alphaMask ? SPTextureFormatPvrtcRGBA2 : SPTextureFormatPvrtcRGB2;
    case 0x19: return alphaMask ? SPTextureFormatPvrtcRGBA4 : SPTextureFormatPvrtcRGB4;
    case 0x1B: return SPTextureFormatAlpha;
    default: return -1;
    }
}

// Inflates a gzip file. The header's data length is checked against what the file really holds;
// nothing is allocated from it.
std::vector<std::uint8_t> gunzipPvr(const std::string& path) {
    // zlib passes a file without a gzip header through unchanged, so an uncompressed file can be
    // read this way as well.
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) invalid("could not open PVR file");
    // Closes the file on every way out, including the exceptions raised by the checks below.
    struct Closer {
        gzFile f;
        ~Closer() { gzclose(f); }
    } closer{file};
    std::vector<std::uint8_t> out(kHeaderSize);
    if (gzread(file, out.data(), static_cast<unsigned>(kHeaderSize)) != static_cast<int>(kHeaderSize))
        invalid("Failed to read PVR header");
    if (std::memcmp(out.data() + 44, "PVR!", 4) != 0) invalid("File does not contain PVR data");
    const std::size_t dataLength = readU32(out.data() + 20);
    // Bounds the memory used, since the loop below stops as soon as the inflated data exceeds this
    // length.
    if (dataLength > kMaxDataLength) invalid("PVR data invalid");
    std::uint8_t chunk[64 * 1024];
    std::size_t total = 0;
    for (;;) {
        const int n = gzread(file, chunk, sizeof chunk);
        if (n < 0) invalid("PVR data invalid");
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        if (total > dataLength) invalid("PVR data invalid");  // more data than the header says
        out.insert(out.end(), chunk, chunk + n);
    }
    // Catches a file that ends early, which the loop takes for a normal end.
    if (total != dataLength) invalid("PVR data invalid");
    return out;
}

}  // namespace

std::vector<std::uint8_t> SPTexture::decompressPvrFile(const std::string& path) { return gunzipPvr(path); }

std::shared_ptr<SPTexture> SPTexture::textureWithContentsOfPvrFile(const std::string& path, bool gzCompressed) {
    std::vector<std::uint8_t> data;
    if (gzCompressed) {
        data = decompressPvrFile(path);
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) invalid("could not open PVR file");
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (data.size() < kHeaderSize) invalid("Failed to read PVR header");
    }
    // Both branches guarantee at least 52 bytes, so the fixed header offsets read below are in
    // range. The pointer refers into the vector, which must not change while it is in use.
    const std::uint8_t* h = data.data();
    const std::size_t headerLength = readU32(h);
    const std::uint32_t height = readU32(h + 4), width = readU32(h + 8), mipmaps = readU32(h + 12);
    const int format = formatForPixelType(readU32(h + 16) & 0xFF, readU32(h + 40));
    if (format < 0) invalid("Unsupported PVR image format");
    // Keeping the header length within the file stops the subtraction for the available bytes from
    // wrapping, and the limit on the sides keeps their conversion to int exact.
    if (headerLength < 44 || headerLength > data.size() || width == 0 || height == 0 || width > 8192 ||
        height > 8192 || mipmaps > 16)
        invalid("PVR data invalid");

    SPTextureProperties props;
    props.format = format;
    props.width = static_cast<int>(width);
    props.height = static_cast<int>(height);
    props.numMipmaps = static_cast<int>(mipmaps);
    props.generateMipmaps = true;
    props.premultipliedAlpha = false;
    const std::size_t available = data.size() - headerLength;
    // The size follows from the sides, format and mipmap count in the header, so it is compared
    // with the bytes really present before the texture reads them.
    if (SPGLTexture::dataSizeForProperties(props) > available) invalid("PVR data invalid");
    // The header may give its own length as less than 52, which makes more bytes available than
    // the declared data: with 44 it is 8 more. This check holds the image to the declared length.
    if (gzCompressed && SPGLTexture::dataSizeForProperties(props) > readU32(h + 20)) invalid("PVR data invalid");

    auto texture = SPGLTexture::create(h + headerLength, available, props);
    texture->setScale(platform::Image::scaleOfFileName(path));
    return texture;
}

// ---- PVRTC

namespace {

struct Colour {
    int r, g, b, a;  // 5, 5, 5, 4 bits
};

// The two colours of a block, widened to 5-5-5-4.
void unpackColours(std::uint32_t colourWord, Colour out[2]) {
    // Colour A is in the low half and B in the high half. Bit 0 is masked out of A because it is
    // the block's mode flag, which unpackModulation reads.
    const std::uint32_t raw[2] = {colourWord & 0xFFFEu, colourWord >> 16};
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t c = raw[i];
        Colour& o = out[i];
        if (c & 0x8000u) {  // opaque
            o.r = static_cast<int>((c >> 10) & 0x1F);
            o.g = static_cast<int>((c >> 5) & 0x1F);
            o.b = static_cast<int>(c & 0x1F);
            // Widening repeats the top bits in the freed low ones, so that full intensity stays
            // full: 30 becomes 31, while 14 stays 14.
            if (i == 0) o.b |= o.b >> 4;  // colour A has four bits of blue
            o.a = 0xF;
        } else {  // translucent
            o.r = static_cast<int>((c >> 7) & 0x1E);
            o.r |= o.r >> 4;
            o.g = static_cast<int>((c >> 3) & 0x1E);
            o.g |= o.g >> 4;
            o.b = static_cast<int>((c & 0xF) << 1);
            // The highest blue of A is 28, and 28 | 3 gives 31; the highest of B is 30, and 30 | 1
            // gives 31.
            o.b |= i == 0 ? o.b >> 3 : o.b >> 4;  // three bits of blue in A, four in B
            // Three bits of alpha in the upper places of four, so a translucent colour reaches 14
            // at most and only an opaque one has 15.
            o.a = static_cast<int>((c >> 11) & 0xE);
        }
    }
}

// Two by two adjacent blocks, unpacked side by side. The arrays fit blocks of 8 by 4 texels; at 4
// bits per pixel only the first 8 columns are used. Mode 0 takes a texel's value as it is. Mode 1
// is punch-through at 4 bits per pixel, but averaging of four neighbours at 2 bits, where modes 2
// and 3 average horizontally and vertically.
struct Neighbourhood {
    Colour colours[2][2][2];  // [row][column][A or B]
    int values[8][16];
    int modes[8][16];
};

// Writes one block's modulation values and modes into the neighbourhood at the given corner. Bit 0
// of the colour word selects the block's mode, and its meaning depends on the bit depth.
void unpackModulation(std::uint32_t modBits, std::uint32_t colourWord, bool twoBpp, Neighbourhood& n, int startX,
                      int startY) {
    const bool modeFlag = colourWord & 1u;
    if (twoBpp && modeFlag) {
        int mode = 1;  // horizontal and vertical interpolation
        if (modBits & 1u) {
            // The centre texel's low bit picks horizontal-only or vertical-only instead.
            mode = (modBits & (1u << 20)) ? 3 : 2;
            // Bit 20 has served as a flag, so the centre texel's low bit is replaced by a copy of
            // its high bit, making its value 0 or 3. The first texel gets the same treatment
            // below, after its bit 0 has been tested.
            if (modBits & (1u << 21))
                modBits |= 1u << 20;
            else
                modBits &= ~(1u << 20);
        }
        if (modBits & 2u)
            modBits |= 1u;
        else
            modBits &= ~1u;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                n.modes[y + startY][x + startX] = mode;
                // Only every second texel is stored, in a chequerboard: 16 values of two bits fill
                // the word. The others keep stale values, which pvrtcDecode does not read but
                // fills in from their neighbours.
                if (((x ^ y) & 1) == 0) {
                    n.values[y + startY][x + startX] = static_cast<int>(modBits & 3u);
                    modBits >>= 2;
                }
            }
    } else if (twoBpp) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                n.modes[y + startY][x + startX] = 0;
                // One bit per texel chooses pure A or pure B, as 0 and 3 index the weights 0 and
                // 8.
                n.values[y + startY][x + startX] = (modBits & 1u) ? 3 : 0;
                modBits >>= 1;
            }
    } else {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                n.modes[y + startY][x + startX] = modeFlag ? 1 : 0;
                n.values[y + startY][x + startX] = static_cast<int>(modBits & 3u);
                modBits >>= 2;
            }
    }
}

// Index of a block in Morton order, with the bits of y below those of x: in a 4 by 4 grid, y = 1
// and x = 2 give 9. In an oblong grid the bits left over from the longer side go on top: with 2
// rows and 8 columns, y = 1 and x = 5 give 3 + 8 = 11. Both sizes must be powers of two.
std::uint32_t twiddle(std::uint32_t ySize, std::uint32_t xSize, std::uint32_t yPos, std::uint32_t xPos) {
    std::uint32_t minDim = xSize, maxValue = yPos;
    if (ySize < xSize) minDim = ySize, maxValue = xPos;
    std::uint32_t result = 0, src = 1, dst = 1;
    int shift = 0;
    while (src < minDim) {
        if (yPos & src) result |= dst;
        if (xPos & src) result |= dst << 1;
        src <<= 1;
        dst <<= 2;
        ++shift;
    }
    return result | ((maxValue >> shift) << (2 * shift));
}

// The minimum must itself be a power of two: from 8, a size of 5 gives 8 and one of 20 gives 32.
int pow2AtLeast(int n, int minimum) {
    int p = minimum;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

// Each texel blends two colours, A and B, both interpolated between the four nearest block
// centres, by a weight from its modulation value. Blocks are addressed in the padded power-of-two
// size, while the output holds only width by height texels.
std::vector<std::uint8_t> pvrtcDecode(const std::uint8_t* input, std::size_t size, int width, int height, bool twoBpp) {
    const int blockW = twoBpp ? 8 : 4, blockH = 4;
    // Levels below two blocks a side are stored padded to two blocks.
    const int xDim = pow2AtLeast(width, blockW * 2), yDim = pow2AtLeast(height, blockH * 2);
    const int blocksX = xDim / blockW, blocksY = yDim / blockH;
    const std::size_t needed = static_cast<std::size_t>(blocksX) * blocksY * 8;
    std::vector<std::uint8_t> padded;
    const std::uint8_t* data = input;
    // Zeros stand in for absent blocks, so the block reads stay within the buffer. A zero colour
    // word unpacks to transparent black.
    if (size < needed) {
        padded.assign(needed, 0);
        std::memcpy(padded.data(), input, size);
        data = padded.data();
    }
    auto block = [&](int bx, int by, std::uint32_t* mod, std::uint32_t* colour) {
        const std::uint8_t* p = data + static_cast<std::size_t>(twiddle(static_cast<std::uint32_t>(blocksY),
                                                                         static_cast<std::uint32_t>(blocksX),
                                                                         static_cast<std::uint32_t>(by),
                                                                         static_cast<std::uint32_t>(bx))) * 8;
        *mod = readU32(p);
        *colour = readU32(p + 4);
    };

    // Weights of colour B in eighths. In the punch-through table both middle values mean an even
    // mix, and value 2 also clears the alpha.
    static const int kStandard[4] = {0, 3, 5, 8};
    static const int kPunchThrough[4] = {0, 4, 4, 8};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    Neighbourhood n{};
    int cachedX = -1, cachedY = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Shifting by half a block finds the block whose centre lies above and to the left.
            // The mask wraps at the edges: at 4 bits per pixel and 8 texels wide, x = 0 gives -2 &
            // 7 = 6, which is block 1, the last one.
            const int bx = ((x - blockW / 2) & (xDim - 1)) / blockW;
            const int by = ((y - blockH / 2) & (yDim - 1)) / blockH;
            if (bx != cachedX || by != cachedY) {
                cachedX = bx, cachedY = by;
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        std::uint32_t mod, colour;
                        block((bx + j) % blocksX, (by + i) % blocksY, &mod, &colour);
                        unpackColours(colour, n.colours[i][j]);
                        unpackModulation(mod, colour, twoBpp, n, j * blockW, i * blockH);
                    }
            }
            // Position inside the 2x2 neighbourhood, measured from the top-left block's centre.
            const int ly = (y & 3) | ((~y & 2) << 1);
            // Texels in the first half of a block belong to the second block of the neighbourhood.
            // At 4 bits per pixel x & 3 of 2, 3, 0, 1 gives 2, 3, 4, 5, hence u from 0 to 3; at 2
            // bits the range is 4 to 11. The outer rows and columns are thus left free for the
            // neighbour reads below.
            const int lx = twoBpp ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));
            const int v = ly - blockH / 2, u = lx - blockW / 2;
            int sig[2][4];
            for (int ab = 0; ab < 2; ++ab) {
                const Colour &P = n.colours[0][0][ab], &Q = n.colours[0][1][ab], &R = n.colours[1][0][ab],
                             &S = n.colours[1][1][ab];
                const int p[4] = {P.r, P.g, P.b, P.a}, q[4] = {Q.r, Q.g, Q.b, Q.a}, r[4] = {R.r, R.g, R.b, R.a},
                          s[4] = {S.r, S.g, S.b, S.a};
                for (int k = 0; k < 4; ++k) {
                    const int top = p[k] * blockW + u * (q[k] - p[k]);
                    const int bottom = r[k] * blockW + u * (s[k] - r[k]);
                    // Nothing is divided before this point, so the value is scaled by 16, or by 32
                    // at 2 bits per pixel. The shifts and the added top bits bring it to 8 bits: a
                    // red of 31 gives 496, then 248, then 255, and an alpha of 15 gives 240, then
                    // 255.
                    int value = top * 4 + v * (bottom - top);
                    if (k < 3)
                        value >>= twoBpp ? 2 : 1;
                    else if (twoBpp)
                        value >>= 1;
                    value += k < 3 ? value >> 5 : value >> 4;
                    sig[ab][k] = value;
                }
            }
            int mod;
            bool punchThrough = false;
            const int value = n.values[ly][lx], mode = n.modes[ly][lx];
            if (mode == 0) {
                mod = kStandard[value];
            } else if (twoBpp) {
                // Texels on the chequerboard have their own value. The others average the weights
                // of their neighbours, rounded: 8, 8, 3 and 0 give (19 + 2) / 4 = 5. Neighbours
                // may lie in the next block, whose values fit because block sides are even and
                // keep the pattern.
                if (((lx ^ ly) & 1) == 0)
                    mod = kStandard[value];
                else if (mode == 1)
                    mod = (kStandard[n.values[ly - 1][lx]] + kStandard[n.values[ly + 1][lx]] +
                           kStandard[n.values[ly][lx - 1]] + kStandard[n.values[ly][lx + 1]] + 2) / 4;
                else if (mode == 2)
                    mod = (kStandard[n.values[ly][lx - 1]] + kStandard[n.values[ly][lx + 1]] + 1) / 2;
                else
                    mod = (kStandard[n.values[ly - 1][lx]] + kStandard[n.values[ly + 1][lx]] + 1) / 2;
            } else {
                mod = kPunchThrough[value];
                punchThrough = value == 2;
            }
            std::uint8_t* px = out.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            for (int k = 0; k < 4; ++k) {
                // With A at 40, B at 200 and a weight of 3, this gives (320 + 480) / 8 = 100.
                const int c = (sig[0][k] * 8 + mod * (sig[1][k] - sig[0][k])) >> 3;
                px[k] = static_cast<std::uint8_t>(std::clamp(c, 0, 255));
            }
            // Comes after the blend, which would otherwise overwrite the cleared alpha; the mixed
            // colour is kept.
            if (punchThrough) px[3] = 0;
        }
    }
    return out;
}
