#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string err;
};

class ClientRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qvclient-run-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome run(const std::string& args) {
        const fs::path errFile = dir_ / "stderr.txt";
        const std::string cmd = std::string("'") + QVCLIENT_PATH + "' " + args + " >/dev/null 2>'" + errFile.string() + "'";
        const int status = std::system(cmd.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errFile);
        std::stringstream ss;
        ss << in.rdbuf();
        r.err = ss.str();
        return r;
    }

    fs::path dir_;
};

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(unsigned x, unsigned y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

bool readPNG(const fs::path& path, Picture& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace

TEST_F(ClientRun, HeadlessFramesWriteAScreenshotOfTheTestQuad) {
    const fs::path shot = dir_ / "out.png";
    const fs::path data = dir_ / "data";
    auto r = run("--headless --frames 3 --screenshot '" + shot.string() + "' --data-dir '" + data.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(data));
    Picture pic;
    ASSERT_TRUE(readPNG(shot, pic));
    // A phone at scale 1: the landscape interface, 480x320 pixels.
    ASSERT_EQ(pic.width, 480u);
    ASSERT_EQ(pic.height, 320u);
    const unsigned char* inside = pic.at(240, 160);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 153);
    EXPECT_EQ(inside[2], 0);
    for (auto [x, y] : {std::pair{5u, 5u}, std::pair{474u, 314u}, std::pair{100u, 160u}}) {
        const unsigned char* outside = pic.at(x, y);
        EXPECT_EQ(outside[0], 26) << x << "," << y;
        EXPECT_EQ(outside[1], 51) << x << "," << y;
        EXPECT_EQ(outside[2], 102) << x << "," << y;
    }
}

TEST_F(ClientRun, TabletAtScaleTwoIsTheLandscapeSizeInPixels) {
    const fs::path shot = dir_ / "tablet.png";
    auto r = run("--headless --device tablet --scale 2 --frames 1 --screenshot '" + shot.string() + "' --data-dir '" +
                 (dir_ / "d").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture pic;
    ASSERT_TRUE(readPNG(shot, pic));
    EXPECT_EQ(pic.width, 2048u);
    EXPECT_EQ(pic.height, 1536u);
    EXPECT_EQ(pic.at(1024, 768)[0], 255);
    EXPECT_EQ(pic.at(10, 10)[0], 26);
}

TEST_F(ClientRun, BadFlagsPrintUsageAndExitTwo) {
    for (const char* args : {"--bogus", "--frames", "--frames 0", "--scale 3", "--device watch", "--server ftp://x"}) {
        auto r = run(std::string(args) + " --headless --data-dir '" + (dir_ / "d").string() + "'");
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage: qvclient"), std::string::npos) << args << ": " << r.err;
    }
    EXPECT_EQ(run("--help").exitCode, 0);
}
