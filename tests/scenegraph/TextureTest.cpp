/*
 * Exercises how textures are found, loaded, cut into regions and drawn. Most loading tests build a
 * file in memory, write it to a temporary folder, load it, and then check the texture's size and
 * format, the pixels it renders, or the text of the error raised. Atlas and region tests check
 * names, frames and coordinates, while the PVRTC decoder is also called directly on raw blocks.
 * The main bundle's folder, the screen and the scale factor are static settings shared by the
 * whole process, so a test that changes them must set them before loading and put them back
 * afterwards.
 */
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "GLFixture.h"
#include "SceneTestSupport.h"
#include "platform/Bundle.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPPvrtc.h"
#include "scenegraph/SPRenderTexture.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SPTextureAtlas.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace {
using sgtest::raised;
// Points the main bundle at a folder for one test, then back at the process's own.
struct ScopedBundle {
    explicit ScopedBundle(const std::filesystem::path& root) { platform::Bundle::setMainRoot(root); }
    // Done in the destructor so that a failed ASSERT, which returns early from the test, still
    // restores the process's own bundle.
    ~ScopedBundle() { platform::Bundle::resetMain(); }
};

struct ScopedScale {
    explicit ScopedScale(float s) {
        // The factor takes effect only while high resolutions are supported; with support off,
        // contentScaleFactor() stays 1 whatever was set.
        SPStage::setSupportHighResolutions(true);
        SPStage::setContentScaleFactor(s);
    }
    ~ScopedScale() {
        // A negative factor drops the explicit value, so the scale follows the screen settings
        // again.
        SPStage::setContentScaleFactor(-1);
        SPStage::setSupportHighResolutions(false);
    }
};

// Path lookups only need the file to exist, so one byte will do as content unless the caller gives
// some.
void touch(const std::filesystem::path& p, const std::string& data = "x") { std::ofstream(p, std::ios::binary) << data; }

// Builds the 52-byte header of the older PVR format. The parameter mips counts the levels after
// the base one, so 3 means four levels in the data. Nothing ties dataLength to the real data,
// which lets tests declare a wrong length.
std::vector<std::uint8_t> pvrHeader(std::uint32_t type, std::uint32_t w, std::uint32_t h, std::uint32_t mips,
                                    std::uint32_t dataLength, std::uint32_t alphaMask = 0) {
    std::vector<std::uint8_t> d(52, 0);
    auto put = [&](int off, std::uint32_t v) { std::memcpy(d.data() + off, &v, 4); };
    // Height comes before width in this layout, the reverse of the parameters. A non-zero alpha
    // mask at offset 40 is what marks PVRTC data as having alpha.
    put(0, 52), put(4, h), put(8, w), put(12, mips), put(16, type), put(20, dataLength), put(40, alphaMask);
    std::memcpy(d.data() + 44, "PVR!", 4);
    put(48, 1);
    return d;
}

void writeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Header and pixels are compressed together as one stream, so a reader has to unpack the file
// before it can see the tag or the declared length.
void writeGz(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    gzFile f = gzopen(p.string().c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
}

// PVRTC blocks of one colour word and one modulation word.
std::vector<std::uint8_t> pvrtcBlocks(std::size_t blocks, std::uint32_t modulation, std::uint32_t colours) {
    // A block is 8 bytes, the modulation word first and the colour word after it. Since all blocks
    // are alike, their order in the data makes no difference.
    std::vector<std::uint8_t> d(blocks * 8);
    for (std::size_t i = 0; i < blocks; ++i) {
        std::memcpy(d.data() + i * 8, &modulation, 4);
        std::memcpy(d.data() + i * 8 + 4, &colours, 4);
    }
    return d;
}

// The first argument is taken by value, so the bytes are appended to a copy and a header kept by
// the caller can be used again.
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

TEST(SPUtilsFiles, ResolvesScaleAndIdiomVariants) {
    qvtest::TempDir dir;
    ScopedBundle bundle(dir.path());
    // The suffix goes before the first dot of the file name, which keeps a double extension whole.
    // A dot in a folder's name does not count, and neither does one that starts the file name.
    EXPECT_EQ(SPUtils::insertSuffix("dir.v/t.pvr.gz", "@2x"), "dir.v/t@2x.pvr.gz");
    EXPECT_EQ(SPUtils::insertSuffix("noext", "@2x"), "noext@2x");
    EXPECT_EQ(SPUtils::insertSuffix(".hidden", "~ipad"), ".hidden~ipad");

    // Listed from the most to the least preferred name: scale and device, scale alone, device
    // alone, plain. The loop deletes each match, so the next lookup has to fall back by one step.
    const char* files[] = {"x@2x~iphone.png", "x@2x.png", "x~iphone.png", "x.png"};
    for (const char* f : files) touch(dir / f);
    for (const char* expected : files) {
        auto p = SPUtils::absolutePathToFile("x.png", 2, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(std::filesystem::path(*p).filename(), expected);
        std::filesystem::remove(dir / expected);
    }
    EXPECT_FALSE(SPUtils::absolutePathToFile("x.png", 2, 0));

    touch(dir / "y@2x.png");
    touch(dir / "noext@2x");
    touch(dir / "t@2x.pvr.gz");
    touch(dir / "z~ipad.png");
    // A name that already carries the suffix is found as it stands. Further down, scale 4 falls
    // back to the "@2x" file, and idiom 1 finds the "~ipad" file that idiom 0 does not.
    EXPECT_EQ(std::filesystem::path(*SPUtils::absolutePathToFile("y@2x.png", 2, 0)).filename(), "y@2x.png");
    EXPECT_EQ(std::filesystem::path(*SPUtils::absolutePathToFile("noext", 2, 0)).filename(), "noext@2x");
    EXPECT_EQ(std::filesystem::path(*SPUtils::absolutePathToFile("t.pvr.gz", 4, 0)).filename(), "t@2x.pvr.gz");
    EXPECT_EQ(std::filesystem::path(*SPUtils::absolutePathToFile("z.png", 1, 1)).filename(), "z~ipad.png");
    EXPECT_FALSE(SPUtils::absolutePathToFile("z.png", 1, 0));
    EXPECT_FALSE(SPUtils::absolutePathToFile("../etc/passwd", 1, 0));
}

TEST(SPStageSettings, ContentScaleFactor) {
    SPStage::setScreen(2, false);
    // The screen's scale of 2 is ignored until high resolutions are switched on.
    EXPECT_FLOAT_EQ(SPStage::contentScaleFactor(), 1);
    SPStage::setSupportHighResolutions(true);
    EXPECT_FLOAT_EQ(SPStage::contentScaleFactor(), 2);
    SPStage::setScreen(1, true);
    SPStage::setSupportHighResolutions(true, true);
    // A pad screen of scale 1 counts as 2 once doubling on the pad is asked for. The explicit
    // factor set next overrides both.
    EXPECT_FLOAT_EQ(SPStage::contentScaleFactor(), 2);
    SPStage::setContentScaleFactor(3);
    EXPECT_FLOAT_EQ(SPStage::contentScaleFactor(), 3);
    // Switching support off also drops the request for doubling, though it is passed as true, and
    // brings the factor back to 1 despite the explicit 3.
    SPStage::setSupportHighResolutions(false, true);
    EXPECT_FALSE(SPStage::doubleResolutionsOnPad());
    EXPECT_FLOAT_EQ(SPStage::contentScaleFactor(), 1);
    // These are static settings, so the test leaves neutral values behind for those that follow.
    SPStage::setContentScaleFactor(-1);
    SPStage::setScreen(1, false);
}

TEST_F(GLFixture, DrawnTexturesArePaddedToPowersOfTwo) {
    // 100 x 50 points at scale 2 are 200 x 100 pixels, which need a 256 x 128 texture. The caller
    // gets a region of it that still measures 100 x 50 points.
    auto t = SPTexture::textureWithWidth(100, 50, 2, 0, nullptr);
    auto sub = std::dynamic_pointer_cast<SPSubTexture>(t);
    ASSERT_TRUE(sub);
    auto gl = std::dynamic_pointer_cast<SPGLTexture>(sub->baseTexture());
    EXPECT_FLOAT_EQ(gl->pixelWidth(), 256);
    EXPECT_FLOAT_EQ(gl->pixelHeight(), 128);
    EXPECT_FLOAT_EQ(t->width(), 100);
    EXPECT_FLOAT_EQ(t->height(), 50);
    // 64 x 32 points at scale 2 are 128 x 64 pixels, already powers of two, so the GL texture is
    // returned without a region around it.
    EXPECT_TRUE(std::dynamic_pointer_cast<SPGLTexture>(SPTexture::textureWithWidth(64, 32, 2, 0, nullptr)));

    // A region of a region maps (0, 0)-(1, 1) onto the inner part of the root texture.
    auto base = SPTexture::textureWithWidth(64, 64, 1, 0, nullptr);
    auto outer = SPTexture::textureWithRegion({16, 16, 32, 32}, base);
    auto inner = SPTexture::textureWithRegion({8, 0, 16, 16}, outer);
    const float in[4] = {0, 0, 1, 1};
    float out[4];
    // The offsets add up: the inner region starts at (16 + 8, 16 + 0) = (24, 16) and ends at (40,
    // 32) in the 64 x 64 root. Divided by 64 that is 0.375, 0.25 and 0.625, 0.5. The last argument
    // counts coordinate pairs, not floats.
    inner->adjustTextureCoordinates(in, out, 2);
    EXPECT_FLOAT_EQ(out[0], 0.375f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    EXPECT_FLOAT_EQ(out[2], 0.625f);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
    // A region that covers the whole texture returns that same texture instead of wrapping it.
    EXPECT_EQ(SPTexture::textureWithRegion({0, 0, 64, 64}, base), base);
}

TEST_F(GLFixture, BundleAtlasAtBothScales) {
    for (float scale : {1.0f, 2.0f}) {
        ScopedScale s(scale);
        // The scale has to be set before this call, as it decides which variant of the image is
        // loaded. Sizes in points come out the same at both scales, so the probes below serve for
        // both passes.
        auto atlas = SPTextureAtlas::atlasWithContentsOfFile("textures/test_atlas.xml");
        EXPECT_FLOAT_EQ(atlas->texture()->scale(), scale);
        EXPECT_EQ(atlas->count(), 5u);
        auto green = atlas->textureByName("green");
        EXPECT_FLOAT_EQ(green->width(), 16);
        // Each lookup makes a new texture object, so callers cannot compare atlas textures by
        // pointer.
        EXPECT_NE(atlas->textureByName("green"), green);
        EXPECT_EQ(atlas->textureByName("purple"), nullptr);
        auto trimmed = atlas->textureByName("trimmed");
        ASSERT_TRUE(trimmed->frame());
        // The frame describes the untrimmed image relative to the texture: an x of -2 means the
        // visible part begins 2 points in, within a full width of 16.
        EXPECT_FLOAT_EQ(trimmed->frame()->x, -2);
        EXPECT_FLOAT_EQ(trimmed->frame()->width, 16);
        EXPECT_EQ(atlas->texturesStartingWith("").size(), 0u);
        EXPECT_EQ(atlas->texturesStartingWith("r").size(), 2u);

        // The stage outlives a pass of the loop, so the images of the previous scale have to go
        // first.
        stage->removeAllChildren();
        auto g = SPImage::create(green);
        stage->addChild(g);
        auto t = SPImage::create(trimmed);
        t->setX(32);
        stage->addChild(t);
        render();
        EXPECT_EQ(pixel(8, 8), 0x00FF00FFu) << scale;
        // The image stands at x = 32 and its texture starts at 34, so 33 lies in the trimmed
        // margin. The shift drops the alpha and compares the colour alone.
        EXPECT_EQ(pixel(33, 2) >> 8, 0u) << scale;  // inside the untrimmed image, outside the texture
        EXPECT_EQ(pixel(36, 5), 0xFFFF00FFu) << scale;
    }
    EXPECT_EQ(raised([] { SPTextureAtlas::create("textures/none.xml"); }), "FileNotFound: file not found: textures/none.xml");
    EXPECT_EQ(raised([] { SPTexture::textureWithContentsOfFile("none.png"); }), "FileNotFound: file 'none.png' not found");
}

TEST_F(GLFixture, AtlasXmlRulesAndErrors) {
    qvtest::TempDir dir;
    auto tex = SPTexture::textureWithWidth(64, 64, 1, 0, nullptr);
    touch(dir / "a.xml", R"(<TextureAtlas><SubTexture name="n" x="1" y="2" width="3" height="4" frameWidth="9"/>
        <SubTexture name="n" x="5" y="6" width="7" height="8"/><Other name="o"/></TextureAtlas>)");
    auto atlas = SPTextureAtlas::create((dir / "a.xml").string(), tex);
    // The second entry named "n" replaces the first, and the element that is no SubTexture is
    // ignored, which leaves one region.
    EXPECT_EQ(atlas->count(), 1u);
    EXPECT_FLOAT_EQ(atlas->regionNamed("n")->x, 5);
    // Only the first entry had a frame. The replacement must clear it as well, or the new region
    // would be drawn with the old frame.
    EXPECT_FALSE(atlas->frameNamed("n"));
    atlas->addRegion({0, 0, 64, 64}, "all");
    // textureWithRegion would hand back the base texture itself for a region this large; the atlas
    // wraps it all the same.
    EXPECT_TRUE(std::dynamic_pointer_cast<SPSubTexture>(atlas->textureByName("all")));  // always a region
    atlas->removeRegion("all");
    EXPECT_EQ(atlas->count(), 1u);

    touch(dir / "bad.xml", "<TextureAtlas><SubTexture name=");
    EXPECT_EQ(raised([&] { SPTextureAtlas::create((dir / "bad.xml").string(), tex); }).rfind("FileInvalid: could not parse", 0), 0u);
    // No texture is passed with this file, so the atlas has to load the image named in imagePath,
    // and its absence is what raises the error.
    touch(dir / "noimage.xml", R"(<TextureAtlas imagePath="missing.png"/>)");
    EXPECT_EQ(raised([&] { SPTextureAtlas::create((dir / "noimage.xml").string()); }).rfind("FileNotFound", 0), 0u);
}

TEST_F(GLFixture, PowerVRFilesAndTheirFaults) {
    qvtest::TempDir dir;
    // Uncompressed RGBA, no levels: the GL builds the chain and a mipmap filter is used.
    writeFile(dir / "plain.pvr", concat(pvrHeader(0x12, 4, 4, 0, 64), std::vector<std::uint8_t>(64, 0xff)));
    auto t = std::dynamic_pointer_cast<SPGLTexture>(SPTexture::textureWithContentsOfPvrFile((dir / "plain.pvr").string(), false));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->hasMipmaps());
    GLint minFilter = 0;
    // GL reads texture parameters from whichever texture is bound, so this one is bound before its
    // filter is queried.
    glBindTexture(GL_TEXTURE_2D, t->textureID());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);

    // PVRTC 4 bpp RGBA, 32 x 32 with five more levels.
    const std::size_t sizes[] = {512, 128, 32, 32, 32, 32};
    writeFile(dir / "levels@2x.pvr", concat(pvrHeader(0x19, 32, 32, 5, 768, 0xff), std::vector<std::uint8_t>(768, 0)));
    t = std::dynamic_pointer_cast<SPGLTexture>(SPTexture::textureWithContentsOfPvrFile((dir / "levels@2x.pvr").string(), false));
    EXPECT_EQ(t->uploadedLevelSizes(), std::vector<std::size_t>(std::begin(sizes), std::end(sizes)));
    EXPECT_EQ(t->format(), SPTextureFormatPvrtcRGBA4);
    EXPECT_FLOAT_EQ(t->width(), 16);  // "@2x"

    // PVRTC without levels: no generated chain, linear filtering.
    writeFile(dir / "one.pvr", concat(pvrHeader(0x18, 16, 8, 0, 32), std::vector<std::uint8_t>(32, 0)));
    t = std::dynamic_pointer_cast<SPGLTexture>(SPTexture::textureWithContentsOfPvrFile((dir / "one.pvr").string(), false));
    EXPECT_FALSE(t->hasMipmaps());
    EXPECT_EQ(t->format(), SPTextureFormatPvrtcRGB2);
    glBindTexture(GL_TEXTURE_2D, t->textureID());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    // Same type and size as the file before; only the alpha mask differs, and that alone turns the
    // format from RGB to RGBA.
    writeFile(dir / "onea.pvr", concat(pvrHeader(0x18, 16, 8, 0, 32, 1), std::vector<std::uint8_t>(32, 0)));
    EXPECT_EQ(std::dynamic_pointer_cast<SPGLTexture>(SPTexture::textureWithContentsOfPvrFile((dir / "onea.pvr").string(), false))->format(),
              SPTextureFormatPvrtcRGBA2);

    // A 256 x 128 gzipped texture at scale 2.
    writeGz(dir / "big@2x.pvr.gz", concat(pvrHeader(0x16, 256, 128, 0, 256 * 128), std::vector<std::uint8_t>(256 * 128, 7)));
    auto gz = SPTexture::textureWithContentsOfPvrFile((dir / "big@2x.pvr.gz").string(), true);
    // The "@2x" before the double extension is recognised, so 256 x 128 pixels measure 128 x 64
    // points.
    EXPECT_FLOAT_EQ(gz->width(), 128);
    EXPECT_FLOAT_EQ(gz->height(), 64);

    // A non-square chain's levels are at least 1 x 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1 take 92 bytes.
    writeGz(dir / "chain.pvr.gz", concat(pvrHeader(0x12, 8, 2, 3, 92), std::vector<std::uint8_t>(92, 9)));
    EXPECT_TRUE(std::dynamic_pointer_cast<SPGLTexture>(SPTexture::textureWithContentsOfPvrFile((dir / "chain.pvr.gz").string(), true))
                    ->hasMipmaps());
    // The same chain declaring only 80 bytes is refused instead of uploaded past its data.
    EXPECT_EQ(raised([&] {
                  SPTexture::textureWithContentsOfPvrFile(std::string(qvtest::testDataDir()) + "/fixtures/non-square-mipmaps.pvr.gz", true);
              }),
              "FileInvalid: PVR data invalid");

    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        bool gzipped;
        const char* error;
    };
    // Only the tag is spoiled. Type, size and length stay valid, so no other check can be the one
    // that fails.
    auto badTag = pvrHeader(0x12, 4, 4, 0, 64);
    std::memcpy(badTag.data() + 44, "PVX!", 4);
    // Each entry breaks one rule. The huge length would wrap to 36 if the 52 header bytes were
    // added in 32 bits, and so pass for a small one. The "extra" file unpacks to 100 bytes where
    // 64 are declared, and "small" declares 64 where 8 x 8 RGBA needs 256. Files of 20 and 30
    // bytes end before the 52-byte header does.
    const Case cases[] = {
        {"type.pvr", concat(pvrHeader(0x1A, 4, 4, 0, 64), std::vector<std::uint8_t>(64)), false, "Unsupported PVR image format"},
        {"short.pvr", concat(pvrHeader(0x12, 4, 4, 0, 64), std::vector<std::uint8_t>(10)), false, "PVR data invalid"},
        {"header.pvr", std::vector<std::uint8_t>(20, 0), false, "Failed to read PVR header"},
        {"tag.pvr.gz", concat(badTag, std::vector<std::uint8_t>(64)), true, "File does not contain PVR data"},
        {"early.pvr.gz", concat(pvrHeader(0x12, 4, 4, 0, 64), std::vector<std::uint8_t>(30)), true, "PVR data invalid"},
        {"huge.pvr.gz", concat(pvrHeader(0x12, 4, 4, 0, 0xFFFFFFF0u), std::vector<std::uint8_t>(64)), true, "PVR data invalid"},
        {"extra.pvr.gz", concat(pvrHeader(0x12, 4, 4, 0, 64), std::vector<std::uint8_t>(100)), true, "PVR data invalid"},
        {"small.pvr.gz", concat(pvrHeader(0x12, 8, 8, 0, 64), std::vector<std::uint8_t>(64)), true, "PVR data invalid"},
        {"gzhead.pvr.gz", std::vector<std::uint8_t>(30, 1), true, "Failed to read PVR header"},
    };
    for (const auto& c : cases) {
        c.gzipped ? writeGz(dir / c.file, c.bytes) : writeFile(dir / c.file, c.bytes);
        EXPECT_EQ(raised([&] { SPTexture::textureWithContentsOfPvrFile((dir / c.file).string(), c.gzipped); }),
                  std::string("FileInvalid: ") + c.error)
            << c.file;
    }
    // A gzipped file that does not exist is reported as invalid, not as missing.
    EXPECT_EQ(raised([&] { SPTexture::textureWithContentsOfPvrFile((dir / "absent.pvr.gz").string(), true); }).rfind("FileInvalid", 0), 0u);
}

TEST_F(GLFixture, PvrtcDecodesToItsColours) {
    qvtest::TempDir dir;
    // Colour A opaque red, colour B opaque blue.
    const std::uint32_t colours = (0x801Fu << 16) | 0xFC00u;
    struct Case {
        const char* file;
        std::uint32_t type, w, h, modulation;
        std::size_t blocks;
        std::uint32_t expected;
    };
    // Four blocks fill each image: a block covers 4 x 4 pixels at 4 bits and 8 x 4 at 2 bits. As
    // they all hold the same two colours, blending between neighbours changes nothing, and the
    // modulation word alone picks A or B.
    const Case cases[] = {
        {"a4.pvr", 0x19, 8, 8, 0x00000000u, 4, 0xFF0000FFu},   // 4 bpp, all colour A
        {"b4.pvr", 0x19, 8, 8, 0xFFFFFFFFu, 4, 0x0000FFFFu},   // 4 bpp, all colour B
        {"b2.pvr", 0x18, 16, 8, 0xFFFFFFFFu, 4, 0x0000FFFFu},  // 2 bpp, one bit a texel
        {"a2.pvr", 0x18, 16, 8, 0x00000000u, 4, 0xFF0000FFu},
    };
    for (const auto& c : cases) {
        writeFile(dir / c.file, concat(pvrHeader(c.type, c.w, c.h, 0, static_cast<std::uint32_t>(c.blocks * 8)),
                                       pvrtcBlocks(c.blocks, c.modulation, colours)));
        stage->removeAllChildren();
        auto img = SPImage::create(SPTexture::textureWithContentsOfPvrFile((dir / c.file).string(), false));
        // Enlarged four times, the probe at (10, 10) falls in texel (2, 2), well inside the image.
        img->setScaleX(4), img->setScaleY(4);
        stage->addChild(img);
        render();
        EXPECT_EQ(pixel(10, 10), c.expected) << c.file;
    }
}

TEST_F(GLFixture, NonSquareMipmapChainsAreCountedLevelByLevel) {
    qvtest::TempDir dir;
    // 8 x 2 RGBA with four levels: 8x2, 4x1, 2x1, 1x1 (a side never halves below one pixel).
    const std::vector<std::size_t> sizes{64, 16, 8, 4};
    const auto whole = concat(pvrHeader(0x12, 8, 2, 3, 92), std::vector<std::uint8_t>(92, 0x7f));
    writeFile(dir / "chain.pvr", whole);
    writeGz(dir / "chain.pvr.gz", whole);
    for (const char* file : {"chain.pvr", "chain.pvr.gz"}) {
        auto t = std::dynamic_pointer_cast<SPGLTexture>(
            SPTexture::textureWithContentsOfPvrFile((dir / file).string(), std::string(file).ends_with(".gz")));
        ASSERT_TRUE(t) << file;
        EXPECT_EQ(t->uploadedLevelSizes(), sizes) << file;
    }
    // The same chain with its short levels counted as empty (80 bytes) is refused, plain and gzipped.
    const auto counted = concat(pvrHeader(0x12, 8, 2, 3, 80), std::vector<std::uint8_t>(80, 0x7f));
    writeFile(dir / "short.pvr", counted);
    writeGz(dir / "short.pvr.gz", counted);
    EXPECT_EQ(raised([&] { SPTexture::textureWithContentsOfPvrFile((dir / "short.pvr").string(), false); }),
              "FileInvalid: PVR data invalid");
    EXPECT_EQ(raised([&] { SPTexture::textureWithContentsOfPvrFile((dir / "short.pvr.gz").string(), true); }),
              "FileInvalid: PVR data invalid");
    // A 2 x 8 tall chain, 16-bit pixels, goes the other way.
    writeFile(dir / "tall.pvr", concat(pvrHeader(0x13, 2, 8, 3, 46), std::vector<std::uint8_t>(46, 1)));
    auto tall = std::dynamic_pointer_cast<SPGLTexture>(SPTexture::textureWithContentsOfPvrFile((dir / "tall.pvr").string(), false));
    // At 2 bytes a pixel, 2x8, 1x4, 1x2 and 1x1 take 32, 8, 4 and 2 bytes, the 46 declared. Here
    // it is the width that stops at 1.
    EXPECT_EQ(tall->uploadedLevelSizes(), (std::vector<std::size_t>{32, 8, 4, 2}));
    // Given straight to the GL texture, data shorter than its levels is refused before any upload.
    SPTextureProperties props;
    props.format = SPTextureFormatRGBA;
    props.width = 8, props.height = 2, props.numMipmaps = 3;
    // These properties describe the 8 x 2 chain of 92 bytes, so 80 is too short. With no file
    // involved, the error is of another kind than the loader's.
    std::vector<std::uint8_t> data(80);
    EXPECT_EQ(raised([&] { SPGLTexture::create(data.data(), data.size(), props); }).rfind("InvalidOperation", 0), 0u);
}

TEST_F(GLFixture, PvrtcWithoutAlphaDrawsOpaque) {
    qvtest::TempDir dir;
    // Both colours translucent red: the RGB kinds ignore the alpha the blocks decode to.
    const std::uint32_t colours = (0x4F00u << 16) | 0x4F00u;
    struct Case {
        const char* file;
        std::uint32_t type, w, alphaMask;
        bool opaque;
    };
    // The first and last rows differ only in the alpha mask, so a difference in opacity can only
    // come from the format chosen by it.
    const Case cases[] = {
        {"rgb4.pvr", 0x19, 8, 0, true},
        {"rgb2.pvr", 0x18, 16, 0, true},
        {"rgba4.pvr", 0x19, 8, 1, false},
    };
    for (const auto& c : cases) {
        writeFile(dir / c.file, concat(pvrHeader(c.type, c.w, 8, 0, 32, c.alphaMask), pvrtcBlocks(4, 0, colours)));
        stage->removeAllChildren();
        auto img = SPImage::create(SPTexture::textureWithContentsOfPvrFile((dir / c.file).string(), false));
        img->setScaleX(4), img->setScaleY(4);
        stage->addChild(img);
        render();
        // Both colours are the same, so the modulation does not matter. Their clear top bit
        // selects the translucent form, here with an alpha of 4 out of 7 and full red, which must
        // blend only when the format keeps alpha.
        const std::uint32_t px = pixel(10, 10);
        if (c.opaque) {
            EXPECT_EQ(channel(px, 0), 255) << c.file;
            EXPECT_EQ(channel(px, 3), 255) << c.file;
        } else {
            EXPECT_LT(channel(px, 0), 250) << c.file;  // blended with what is behind
        }
    }
}

TEST(Pvrtc, BlocksAreTwiddledAndEachColourSitsAtItsBlockCentre) {
    // 16 x 16 at 4 bpp: 4 x 4 blocks in twiddled order. Block (1, 1) is green, the rest red.
    const std::uint32_t red = (0xFC00u << 16) | 0xFC00u, green = (0x83E0u << 16) | 0x83E0u;
    std::vector<std::uint8_t> data = pvrtcBlocks(16, 0, red);
    // Block numbers interleave the bits of the column and the row, so (1, 1) becomes binary 11.
    // Row by row the same block would have been number 5.
    const std::size_t greenBlock = 3;  // x = 1, y = 1 interleaved
    std::memcpy(data.data() + greenBlock * 8 + 4, &green, 4);
    const auto rgba = pvrtcDecode(data.data(), data.size(), 16, 16, false);
    auto at = [&](int x, int y) {
        const auto* p = rgba.data() + (y * 16 + x) * 4;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    // Block (1, 1) covers pixels 4 to 7, and its pure colour sits at 4 + 2 = 6. The centres of the
    // first and last blocks are at 2 and 14 by the same rule, and pixel 4 is midway between 2 and
    // 6.
    EXPECT_EQ(at(6, 6), 0x00FF00FFu);   // the green block's centre
    EXPECT_EQ(at(2, 2), 0xFF0000FFu);   // a red block's centre
    EXPECT_EQ(at(14, 14), 0xFF0000FFu);
    const auto between = at(4, 6);      // half way from red to green
    EXPECT_GT(between >> 24, 0x40u);
    EXPECT_GT((between >> 16) & 0xFF, 0x40u);
    // Too little data is read as zeros rather than past its end.
    EXPECT_EQ(pvrtcDecode(data.data(), 8, 16, 16, false).size(), 16u * 16 * 4);
}

TEST_F(GLFixture, RenderTextureLeavesTheCallersFramebufferBound) {
    GLint before = 0, after = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &before);
    auto rt = SPRenderTexture::create(8, 8, 0xffffffff, 1);
    // Clearing draws into the texture's own framebuffer. If the binding were not put back,
    // whatever the caller drew next would land in the texture.
    rt->clearWithColor(0x123456, 1);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &after);
    EXPECT_EQ(after, before);
    // Because the caller's framebuffer is not 0, simply binding 0 afterwards would not pass for
    // restoring it.
    EXPECT_NE(after, 0);  // the headless context draws into a framebuffer object of its own
}

TEST(Pvrtc, AnyDataOfAnySizeDecodesWithinBounds) {
    // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (bool twoBpp : {false, true})
        for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {8, 4}, {16, 8}, {32, 16}, {64, 64}}) {
            const std::size_t size = SPGLTexture::compressedLevelSize(w, h, twoBpp ? 2 : 4);
            std::vector<std::uint8_t> data(size);
            // The top byte is taken because the low bits of such a generator repeat after a short
            // cycle.
            for (auto& b : data) b = static_cast<std::uint8_t>(next() >> 24);
            // The output is sized by the picture, not by its blocks: 1 x 1 must give just 4 bytes
            // although a block covers many more pixels.
            EXPECT_EQ(pvrtcDecode(data.data(), data.size(), w, h, twoBpp).size(), static_cast<std::size_t>(w * h * 4));
        }
}
