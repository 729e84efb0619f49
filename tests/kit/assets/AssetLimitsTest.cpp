/*
 * Exercises the manager's download path at its size limits, plus one ordinary download of a
 * database file through the queue. The oversized cases build their own manager with a small
 * response limit, then ask the server for bodies that inflate past it. A tiny handmade PNG covers
 * the other limit, where the body is small but the announced dimensions are enormous.
 */
#include <zlib.h>

#include "support/TestPaths.h"
#include "AssetTestSupport.h"

using namespace assettest;
using platform::Error;

namespace {

// A PNG signature and header chunk that claims the given size, with nothing after it.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    // Packs a number with its highest byte first, as PNG requires: 1000000 is 0x000F4240 and
    // becomes the bytes 00 0F 42 40.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // The explicit length of 5 keeps the zero bytes; built from the bare literal, the string would
    // end at the first of them.
    std::string chunk = "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    // A PNG checksum covers the chunk type and its data but not the length field, so it is taken
    // before the length is put in front.
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
    // The length field counts data only: 4 bytes of width, 4 of height and 5 more make 13, without
    // the four letters of the type.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(crc);
}

}  // namespace

TEST_F(AssetFixture, TheGameDataDatabaseDownloadsThroughTheSchedulerToALocalFile) {
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);
    const std::string path = "sqlite/qv_20140601_1/GameDataProvider_en-US.db";
    std::optional<XKAssetResponse> done;
    manager->queueAsset(path, XKAssetPriority::VeryHigh, [&](const XKAssetOperationPtr&, const XKAssetResponse& r) { done = r; },
                        [](const XKAssetOperationPtr&, const Error& e) { ADD_FAILURE() << e.localizedDescription(); });
    ASSERT_TRUE(loop->runUntil([&] { return done.has_value(); }, 10));
    EXPECT_EQ(done->localFilePath, (caches() / path).string());
    // The stored file must equal the generated database byte for byte, so the download may not
    // alter it on the way.
    EXPECT_EQ(readText(caches() / path), readText(fs::path(qvtest::devserverGeneratedDir()) / path)) << "the build's database";
    EXPECT_EQ(recorded("/images/" + path).size(), 1u);
}

TEST_F(AssetFixture, OversizedBodiesAndImagesAreRefused) {
    // The file must exist before the server starts and the index is loaded. It is only 33 bytes
    // long, so the response limit set below cannot be what rejects it.
    writeText(fixtures() / "content/images/test/huge.png", pngClaiming(1000000, 1000000));
    startServer();
    // The options are filled in by hand here so that the response limit can be set; the rest comes
    // from the fixture.
    auto manager = [&] {
        XKAssetManager::Options options;
        options.settings = std::make_shared<XKAssetDictionarySettings>(settingsValues);
        options.http = http;
        options.loop = loop;
        options.reachability = network;
        options.cachesPath = caches();
        options.mainBundlePath = bundle();
        options.device = platform::Device(platform::DeviceKind::Phone, 1);
        // This is 1048576 bytes, well below the 8 MB to which the faulty bodies inflate.
        options.maxResponseSize = 1 << 20;
        return XKAssetManager::create(options);
    }();
    loadIndex(*manager);
    struct Case {
        const char* name;
        bool header;
    };
    // With the encoding header the HTTP layer inflates the body; without it the download operation
    // does. The limit has to hold on both routes.
    for (const Case c : {Case{"inflated by the transport", true}, Case{"inflated by the download", false}}) {
        SCOPED_TRACE(c.name);
        fault({{"path", "/images/images/tutorial/tutorial.json"}, {"kind", "gzip_bomb"}, {"inflated_mb", 8}, {"encoding_header", c.header}});
        std::optional<Error> error;
        manager->assetForPath("images/tutorial/tutorial.json", [](const std::string&) { ADD_FAILURE() << "delivered"; },
                              [&](const XKAssetOperationPtr&, const std::optional<Error>& e) { error = e.value_or(Error("none", 0)); });
        ASSERT_TRUE(loop->runUntil([&] { return error.has_value(); }, 20));
        EXPECT_NE(error->domain, "none");
        // A refused body must leave no partial file in the cache.
        EXPECT_FALSE(fs::exists(caches() / "images/tutorial/tutorial.json"));
    }
    std::optional<Error> error;
    manager->imageForPath("images/test/huge.png", [](auto) { ADD_FAILURE() << "decoded"; },
                          [&](const XKAssetOperationPtr&, const std::optional<Error>& e) { error = e; });
    ASSERT_TRUE(loop->runUntil([&] { return error.has_value(); }, 10));
    // The code shows that the image was refused for its announced size and not because the
    // download failed.
    EXPECT_EQ(error->code, XKAssetManagerErrorInvalidImageSize);
}
