// Image views loading content-server pictures by asset path through the asset manager and the
// development server: shared by path, swapped in when they arrive, failures reported.
#include <memory>

#include "kit/assets/AssetTestSupport.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/ui/XKImageView.h"
#include "platform/MainLoop.h"

using namespace assettest;

namespace {

// A 4 x 2 opaque green PNG.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x7f, 0xa8, 0x7d,
    0x63, 0x00, 0x00, 0x00, 0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0xf8, 0x8f, 0x06,
    0xd1, 0x05, 0x00, 0x07, 0x29, 0x0f, 0xf1, 0x0c, 0xb1, 0xfa, 0x97, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

struct AsyncImages : AssetFixture {
    void SetUp() override {
        AssetFixture::SetUp();
        platform::MainLoop::setMain(loop);
        XKImageCache::defaultCache().dumpCachedObjects();
    }
    void TearDown() override {
        XKImageCache::defaultCache().dumpCachedObjects();
        XKImageLookup::setSharedImageLookup(nullptr);  // it holds the manager
        XKAssetManager::setDefaultAssetManager(nullptr);
        platform::MainLoop::setMain(nullptr);
        AssetFixture::TearDown();
    }
};

}  // namespace

TEST_F(AsyncImages, TwoViewsShareOneImageAndBothShowItWhenItArrives) {
    writeText(fixtures() / "content/images/test/kit_green.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
    startServer();
    auto manager = makeManager();
    XKAssetManager::setDefaultAssetManager(manager);
    loadIndex(*manager);

    auto a = XKImageView::create();
    auto b = XKImageView::create();
    int arrivals = 0;
    // The success closure runs at once and again when the picture arrives.
    a->setAsyncImagePath("images/test/kit_green.png", [&](const std::shared_ptr<XKImage>&) { ++arrivals; }, nullptr);
    EXPECT_EQ(arrivals, 1);
    b->setAsyncImagePath("images/test/kit_green.png");
    ASSERT_EQ(a->image(), b->image());
    EXPECT_TRUE(a->image()->currentlyDownloadingReplacementImage());
    EXPECT_TRUE(a->spinner() && a->spinner()->isAnimating());
    ASSERT_TRUE(loop->runUntil([&] { return !a->image()->currentlyDownloadingReplacementImage(); }, 10));
    ASSERT_TRUE(a->innerView()->picture() && b->innerView()->picture());
    EXPECT_EQ(arrivals, 2);
    EXPECT_EQ(a->innerView()->picture()->bitmap()->pixelAt(1, 1), 0x00FF00FFu);
    EXPECT_FALSE(a->spinner()->isAnimating());
    EXPECT_EQ(a->frame().size(), (platform::Size{4, 2}));  // the aspect-locked picture sizes the view

    // A path that cannot be fetched reaches the error closure; the view keeps no picture.
    bool failed = false;
    auto c = XKImageView::create();
    c->setAsyncImagePath("images/test/missing.png", nullptr, [&](const platform::Value&, const platform::Value&) { failed = true; });
    ASSERT_TRUE(loop->runUntil([&] { return failed; }, 10));
    EXPECT_FALSE(c->innerView()->picture());
    EXPECT_FALSE(c->image()->currentlyDownloadingReplacementImage());
}
