/*
 * Exercises particle systems from emitter file to pixels. The file tests write small
 * configurations to a temporary directory and check how values are converted, bounded or refused.
 * The others build a system in code, start it and advance it by hand, since numbers of living
 * particles follow from capacity, lifespan and the time stepped. The drawing tests then render
 * one-particle systems among plain quads and read pixels back, which also shows whether a particle
 * draw disturbs what is drawn after it.
 */
#include <GLES/gl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "GLFixture.h"
#include "SceneTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Encodings.h"
#include "platform/Log.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SXParticleSystem.h"
#include "support/TempDir.h"

namespace {
using sgtest::raised;
using sgtest::EventCounter;
using sgtest::writeFile;
// A still, unvarying particle look: every particle sits where it was born and keeps its size.
std::shared_ptr<SXParticleSystem> stillSystem(int capacity, float lifespan) {
    // No texture is needed, as the test using this counts particles and never renders them.
    auto s = SXParticleSystem::initWithTexture(nullptr);
    s->setMaxNumParticles(capacity);
    s->setLifespan(lifespan);
    s->speed = s->speedVariance = 0;
    return s;
}

// Emitter files may carry a picture that becomes a texture, so the scratch directory comes on top
// of the GL fixture.
class ParticleFileTest : public GLFixture {
protected:
    qvtest::TempDir dir;
};
}  // namespace

TEST_F(ParticleFileTest, FilesSetTheConfigurationInAnyLetterCase) {
    std::ifstream png(platform::Bundle::main().root() / "textures" / "test_atlas.png", std::ios::binary);
    const std::string pngBytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    const auto packed = platform::gzipDeflate(platform::ByteView(pngBytes.data(), pngBytes.size()));
    ASSERT_TRUE(packed);
    // Line breaks inside the base64 text are skipped.
    const std::string inline64 = platform::base64EncodingWithLineLength(*packed, 64);
    // The second texture element names a file that is not there: it must neither raise nor replace
    // the inline picture of the first.
    writeFile(dir / "look.pex",
          "<particleEmitterConfig><texture data=\"" + inline64 + "\"/><texture name=\"missing.png\"/>"
          "<sourcePosition x=\"300\" y=\"400\"/><SourcePositionVariance x=\"3\" y=\"4\"/>"
          "<MAXPARTICLES value=\"50.7\"/><particleLifeSpan value=\"0\"/><angle value=\"90\"/>"
          "<rotatePerSecond value=\"180\"/><startColor red=\"0.5\" green=\"0.25\" blue=\"1\"/><gravity x=\"1\"/>"
          "<blendFuncSource value=\"770\"/><emitterType value=\"1\"/><duration value=\"0.75\"/>"
          "<speed value=\"10\"/><speed value=\"20\"/></particleEmitterConfig>");
    auto s = SXParticleSystem::particleSystemWithContentsOfFile((dir / "look.pex").string());
    ASSERT_TRUE(s->texture());
    EXPECT_FLOAT_EQ(s->texture()->width(), 64);
    // Values are adjusted on reading: 50.7 is cut to 50, a lifespan of 0 is raised to 0.01 s, and
    // angles turn from degrees into radians, so 90 becomes pi / 2.
    EXPECT_EQ(s->maxNumParticles(), 50);
    EXPECT_FLOAT_EQ(s->lifespan(), 0.01f);
    // The file's sourcePosition of 300, 400 is not taken over, while its variance is.
    EXPECT_FLOAT_EQ(s->emitterX, 0);
    EXPECT_FLOAT_EQ(s->emitterXVariance, 3);
    EXPECT_FLOAT_EQ(s->emitterYVariance, 4);
    EXPECT_FLOAT_EQ(s->emitAngle, 3.1415927f / 2);
    EXPECT_FLOAT_EQ(s->rotatePerSecond, 3.1415927f);
    EXPECT_FLOAT_EQ(s->startColor.green, 0.25f);
    // A colour or vector part the element leaves out reads as 0, here alpha and the y of gravity.
    EXPECT_FLOAT_EQ(s->startColor.alpha, 0);
    EXPECT_FLOAT_EQ(s->gravityX, 1);
    EXPECT_FLOAT_EQ(s->gravityY, 0);
    EXPECT_EQ(s->blendFuncSource, 770);
    EXPECT_EQ(s->blendFuncDestination, 771);
    EXPECT_EQ(s->emitterType, 1);
    EXPECT_DOUBLE_EQ(s->duration, 0.75);
    // Of two elements with the same name the later one counts.
    EXPECT_FLOAT_EQ(s->speed, 20);

    // A texture given up front wins; the copy shares it and carries no particles.
    auto given = SPTexture::textureWithWidth(8, 8, nullptr);
    auto withTexture = SXParticleSystem::initWithContentsOfFile((dir / "look.pex").string(), given);
    EXPECT_EQ(withTexture->texture(), given);
    withTexture->start();
    // Gives the original some running time, so that the zero counts checked on the copy mean its
    // state was left behind.
    withTexture->advanceTime(0.001);
    auto copy = withTexture->copy();
    EXPECT_EQ(copy->texture(), given);
    EXPECT_EQ(copy->maxNumParticles(), 50);
    EXPECT_EQ(copy->numParticles(), 0);
    EXPECT_EQ(copy->burstTime(), 0);
    EXPECT_FLOAT_EQ(copy->rotatePerSecond, 3.1415927f);

    writeFile(dir / "broken.pex", "<a><texture data=\"!!!!\"/><b></a>");
    // The texture data is no valid base64 either, but the unclosed element decides the error. The
    // search at position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(raised([&] { SXParticleSystem::particleSystemWithContentsOfFile((dir / "broken.pex").string()); })
                  .rfind("FileInvalid: could not parse emitter configuration", 0),
              0u);
    EXPECT_EQ(raised([&] { SXParticleSystem::particleSystemWithContentsOfFile((dir / "nope.pex").string()); }),
              "FileNotFound: file not found: " + (dir / "nope.pex").string());
    const auto bounds = s->boundsInSpace(nullptr);
    EXPECT_EQ(bounds.width, 0);
}

// Every slot is allocated when the file is read: a huge capacity is bounded with a log line (and
// one past the int range saturates instead of overflowing); a time that never ends is the file's
// fault.
TEST_F(ParticleFileTest, CapacitiesAreBoundedAndTimesMustBeFinite) {
    // A value that is not a number or lies below zero gives capacity 0 without a log line; 10000
    // still passes unbounded.
    const struct {
        const char* value;
        int capacity;
        bool logged;
    } capacities[] = {{"1e9", SXParticleSystem::kMaxParticles, true}, {"3e9", SXParticleSystem::kMaxParticles, true},
                      {"inf", SXParticleSystem::kMaxParticles, true}, {"nan", 0, false},
                      {"-3e9", 0, false},   {"10000", 10000, false}, {"250", 250, false}};
    for (const auto& c : capacities) {
        SCOPED_TRACE(c.value);
        std::string log;
        // The sink refers to the log of this round, so it is removed before that string goes out
        // of scope.
        platform::setLogSink([&](platform::LogLevel, const std::string& line) { log += line + "\n"; });
        writeFile(dir / "many.pex", std::string("<c><maxParticles value=\"") + c.value + "\"/></c>");
        auto s = SXParticleSystem::particleSystemWithContentsOfFile((dir / "many.pex").string());
        platform::setLogSink(nullptr);
        EXPECT_EQ(s->maxNumParticles(), c.capacity);
        // Counts the allocated slots, not the living particles.
        EXPECT_EQ(s->particles().size(), static_cast<std::size_t>(c.capacity));
        EXPECT_EQ(log.find("asks for") != std::string::npos, c.logged) << log;
    }
    // 1e999 is too large for a double and reads as infinity, so it is refused like a written
    // "inf".
    for (const char* element : {"<particleLifespan value=\"inf\"/>", "<particleLifeSpanVariance value=\"-inf\"/>",
                                "<particleLifespan value=\"nan\"/>", "<duration value=\"1e999\"/>"}) {
        SCOPED_TRACE(element);
        writeFile(dir / "forever.pex", std::string("<c><maxParticles value=\"4\"/>") + element + "</c>");
        const std::string error = raised([&] { SXParticleSystem::particleSystemWithContentsOfFile((dir / "forever.pex").string()); });
        EXPECT_EQ(error.rfind("FileInvalid: emitter configuration " + (dir / "forever.pex").string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find("is not a finite time"), std::string::npos) << error;
    }
}

TEST_F(GLFixture, ParticlesDieAtTheirTimeAndEmissionFollowsTheCapacity) {
    SXParticleSystem::setRandomSeed(7);
    auto s = stillSystem(4, 1.0f);
    auto complete = std::make_shared<EventCounter>();
    s->addEventListener(&EventCounter::on, complete, SXParticleSystem::kComplete);
    // Four a second at capacity 4 and a lifespan of 1 s: the first three steps bring 1, then 1 more each.
    s->startBurst(-0.5);
    // A negative burst length counts by its size.
    EXPECT_EQ(s->burstTime(), 0.5);
    s->advanceTime(0.125);
    EXPECT_EQ(s->numParticles(), 1);
    // The particle was born at the start of the step and has already aged by all of it: 1 - 0.125
    // = 0.875.
    EXPECT_FLOAT_EQ(s->particles()[0].timeToLive, 0.875f);
    s->advanceTime(0.25);
    EXPECT_EQ(s->numParticles(), 2);
    s->advanceTime(0.25);
    EXPECT_EQ(s->burstTime(), 0);
    EXPECT_EQ(s->numParticles(), 3);
    // The first has exactly 0.375 s left: it dies in a step of 0.375 s.
    s->advanceTime(0.375);
    EXPECT_EQ(s->numParticles(), 2);
    // Completion needs both an ended burst and no particle left. The burst is over here, but two
    // still live; the next step removes them and raises it.
    EXPECT_EQ(complete->count, 0);
    s->advanceTime(1);
    EXPECT_EQ(s->numParticles(), 0);
    EXPECT_EQ(complete->count, 1);

    // Capacity 0 emits nothing, and raising it again resumes emission.
    s->setMaxNumParticles(0);
    s->start();
    for (int i = 0; i < 3; ++i) s->advanceTime(0.25);
    EXPECT_EQ(s->numParticles(), 0);
    s->setMaxNumParticles(-3);
    EXPECT_EQ(s->maxNumParticles(), 0);
    s->setMaxNumParticles(4);
    s->advanceTime(0.25);
    // Emission goes on without another start(). The exact number is left open, since only its
    // resuming matters here.
    EXPECT_GE(s->numParticles(), 1);
    for (int i = 0; i < 8; ++i) s->advanceTime(0.25);
    // Two seconds are two lifespans: four births a second living 1 s each keep the system at its
    // capacity of 4.
    EXPECT_EQ(s->numParticles(), 4);
    s->setMaxNumParticles(2);
    // Lowering the capacity drops the surplus at once, without waiting for a step.
    EXPECT_EQ(s->numParticles(), 2);
    s->stop();
    s->advanceTime(2);
    // The step outlasts the 1 s lifespan, so what stop() may have left is gone, and completion is
    // raised a second time.
    EXPECT_EQ(s->numParticles(), 0);
    EXPECT_EQ(complete->count, 2);
}

TEST_F(GLFixture, AParticleIsDrawnInItsColourAndSizeUnderAMovedScaledParent) {
    auto background = SPQuad::create(64, 64, 0x0000ff);
    stage->addChild(background);
    auto parent = SPSprite::create();
    parent->setX(10);
    parent->setY(10);
    parent->setScaleX(2);
    parent->setScaleY(2);
    parent->setAlpha(0.5f);  // particles keep their own opacity
    stage->addChild(parent);
    // Added behind the particles in drawing order, so it comes out wrong if their draw leaves GL
    // state changed.
    auto after = SPQuad::create(8, 8, 0x00ff00);
    after->setX(48);
    after->setY(48);
    stage->addChild(after);

    auto white = SPTexture::textureWithWidth(8, 8, [](SPDrawingContext& c) { c.fillRect({0, 0, 8, 8}, 0xffffff); });
    auto s = SXParticleSystem::initWithTexture(white);
    s->setMaxNumParticles(1);
    s->setLifespan(10);
    s->speed = s->speedVariance = 0;
    s->startSize = s->endSize = 6;
    s->startColor = s->endColor = {1, 0, 0, 1};
    s->scaleFactor = 1;
    s->setX(5);
    s->setY(5);
    parent->addChild(s);
    s->start();
    // One particle per 10 s is the rate here, so the first has to come with the first step, not
    // after a full interval.
    s->advanceTime(0.01);
    ASSERT_EQ(s->numParticles(), 1);
    render();
    // Centre (20, 20), 12 pixels across.
    EXPECT_EQ(pixel(20, 20), 0xff0000ffu);
    // The parent puts the centre at 10 + 2 * 5 = 20 and doubles size 6 to 12, so the square spans
    // 14 to 26: (15, 24) lies inside, (28, 20) outside.
    EXPECT_EQ(pixel(15, 24), 0xff0000ffu);
    EXPECT_EQ(pixel(28, 20), 0x0000ffffu);
    EXPECT_EQ(pixel(52, 52), 0x00ff00ffu);
    EXPECT_EQ(s->pointSprites()[0].color, 0xff0000ffu);
    EXPECT_FLOAT_EQ(s->pointSprites()[0].size, 12);
}

// Points at least as large as their texture are drawn without its mipmap levels, points smaller
// with them; one system's draw leaves the texture as it found it for the next.
TEST_F(GLFixture, ParticlesSampleMipmapsOnlyWhenDrawnSmallerThanTheirTexture) {
    stage->addChild(SPQuad::create(64, 64, 0x0000ff));
    // One-texel checks: magnified they stay black and white, a mipmap level is grey.
    auto checks = SPTexture::textureWithWidth(8, 8, [](SPDrawingContext& c) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) c.fillRect({float(x), float(y), 1, 1}, (x + y) % 2 ? 0xffffff : 0x000000);
    });
    // Without mipmaps both sizes would be sampled alike and the comparison below would mean
    // nothing.
    auto* gl = dynamic_cast<SPGLTexture*>(checks.get());
    ASSERT_TRUE(gl && gl->hasMipmaps());
    auto system = [&](float size, float at) {
        auto s = SXParticleSystem::initWithTexture(checks);
        s->setMaxNumParticles(1);
        s->setLifespan(10);
        s->speed = s->speedVariance = 0;
        s->startSize = s->endSize = size;
        s->startColor = s->endColor = {1, 1, 1, 1};
        s->scaleFactor = 1;
        s->setX(at);
        s->setY(at);
        stage->addChild(s);
        s->start();
        s->advanceTime(0.01);
        EXPECT_EQ(s->numParticles(), 1);
        return s;
    };
    // Against the 8-texel texture, size 16 shows each check two pixels wide, while size 4 squeezes
    // two black and two white checks into each pixel. The small system is drawn second, after the
    // large one has done without mipmaps.
    auto large = system(16, 20);
    auto small = system(4, 44);
    stage->addChild(SPQuad::create(4, 4, 0x00ff00));
    render();
    // Spread between the darkest and brightest pixel of a row, both ends included. One channel is
    // enough, as the checks are black and white. The ranges used stay inside the particles, away
    // from the blue background.
    auto contrast = [&](int y, int x0, int x1) {
        int lo = 255, hi = 0;
        for (int x = x0; x <= x1; ++x) {
            lo = std::min(lo, channel(pixel(x, y), 0));
            hi = std::max(hi, channel(pixel(x, y), 0));
        }
        return hi - lo;
    };
    EXPECT_GT(contrast(20, 15, 25), 50) << "magnified: the checks stay apart";
    EXPECT_LT(contrast(44, 43, 45), 16) << "minified: a mipmap level, grey";
    EXPECT_EQ(pixel(1, 1), 0x00ff00ffu);
    GLint minFilter = 0;
    glBindTexture(GL_TEXTURE_2D, gl->textureID());
    // Read back from GL after both draws: the filter must again be one that uses mipmap levels.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_TRUE(minFilter == GL_LINEAR_MIPMAP_NEAREST || minFilter == GL_LINEAR_MIPMAP_LINEAR) << minFilter;
}
