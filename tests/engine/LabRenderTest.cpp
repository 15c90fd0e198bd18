// Drives `quvela-lab render` as a process and looks at the pictures it writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "tests/common/LabRunner.h"

namespace {

// Used both for the command line and for the pixel positions, so the two cannot drift apart.
constexpr int Width = 400;
constexpr int Height = 240;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // Rows are stored from the top with three bytes per pixel and no padding: At(2, 120) in a
    // picture 400 wide starts at byte (120 * 400 + 2) * 3 = 144006. There is no bounds check, so
    // callers confirm the picture's size first.
    Rgb At(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// The last argument asks for three channels whatever the file holds, which is what At relies on. A
// file that is not there gives width 0 and no pixels, so the size checks in the tests also catch a
// picture that was never written.
Picture Load(const std::string& path) {
    Picture picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels != nullptr) {
        picture.rgb.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height * 3);
        stbi_image_free(pixels);
    }
    return picture;
}

// The path goes in without quotes and comes last, so callers can append further options after a
// space.
std::string RenderArguments(const std::string& out) {
    return "render --size " + std::to_string(Width) + "x" + std::to_string(Height) +
           " --thickness 60 --seconds 0.5 --out " + out;
}

TEST(LabRender, SceneLightsEveryEdgeInThePaletteAndLeavesTheCentreAlone) {
    const std::string out = QuveTest::TempPath("render_scene.png");
    const QuveTest::LabRun run = QuveTest::RunLab(RenderArguments(out) + " --mode scene --palette 0");
    ASSERT_EQ(run.exitCode, 0) << (run.err.empty() ? "" : run.err[0]);
    const Picture picture = Load(out);
    ASSERT_EQ(picture.width, Width);
    ASSERT_EQ(picture.height, Height);

    // Beyond the light's reach the mid-grey background shows exactly.
    const Rgb centre = picture.At(Width / 2, Height / 2);
    EXPECT_EQ(centre.r, 128);
    EXPECT_EQ(centre.g, 128);
    EXPECT_EQ(centre.b, 128);
    // Amber is warm all the way round: red well above blue at the middle of every edge.
    const struct {
        const char* edge;
        // Each point lies two pixels in from its edge: x = 2 on the left and 397 on the right,
        // where the last column is 399.
        int x, y;
    } edges[] = {{"top", Width / 2, 2},
                 {"right", Width - 3, Height / 2},
                 {"bottom", Width / 2, Height - 3},
                 {"left", 2, Height / 2}};
    for (const auto& edge : edges) {
        const Rgb pixel = picture.At(edge.x, edge.y);
        EXPECT_GT(pixel.r, pixel.b + 40) << edge.edge;
        // Above the background's 128, so the red comes from added light and not just from less
        // blue.
        EXPECT_GT(pixel.r, 128) << edge.edge;
    }
    std::remove(out.c_str());
}

TEST(LabRender, AmbientTakesItsColoursFromTheBackground) {
    // Green on the left half, magenta on the right.
    std::vector<unsigned char> rgb(static_cast<size_t>(Width) * Height * 3);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * Width + x) * 3];
            // Columns 0 to 199 are green, 200 to 399 magenta.
            const bool left = x < Width / 2;
            p[0] = left ? 30 : 220;
            p[1] = left ? 200 : 30;
            p[2] = left ? 40 : 210;
        }
    }
    const std::string background = QuveTest::TempPath("render_background.png");
    // stbi_write_png returns 0 on failure; without the file the tool would have no background to
    // read.
    ASSERT_NE(stbi_write_png(background.c_str(), Width, Height, 3, rgb.data(), Width * 3), 0);
    const std::string out = QuveTest::TempPath("render_ambient.png");
    const QuveTest::LabRun run =
        QuveTest::RunLab(RenderArguments(out) + " --mode ambient --background " + background);
    ASSERT_EQ(run.exitCode, 0) << (run.err.empty() ? "" : run.err[0]);
    const Picture picture = Load(out);
    ASSERT_EQ(picture.width, Width);

    const Rgb left = picture.At(2, Height / 2);
    const Rgb right = picture.At(Width - 3, Height / 2);
    // The margin of 60 is far below the gaps in the source colours, 200 - 30 = 170 for green and
    // 220 - 30 = 190 for magenta, so the light may soften them without failing the test.
    EXPECT_GT(left.g, left.r + 60) << "the left edge glows green";
    EXPECT_GT(right.r, right.g + 60) << "the right edge glows magenta";
    EXPECT_GT(right.b, right.g + 60) << "the right edge glows magenta";
    std::remove(background.c_str());
    std::remove(out.c_str());
}

// 0.2 seconds at 20 frames a second makes four frames, numbered from 1 with five digits, so a
// fifth file would mean one frame too many. The --out picture goes into the same folder and is
// removed with it.
TEST(LabRender, FramesFolderHoldsEveryFrame) {
    const std::filesystem::path folder = QuveTest::TempPath("render_frames");
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "last.png").string();
    const QuveTest::LabRun run = QuveTest::RunLab("render --size 64x48 --seconds 0.2 --fps 20 --frames " +
                                                  folder.string() + " --out " + out);
    ASSERT_EQ(run.exitCode, 0) << (run.err.empty() ? "" : run.err[0]);
    for (int frame = 1; frame <= 4; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", frame);
        EXPECT_EQ(Load((folder / name).string()).width, 64) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "frame-00005.png"));
    std::filesystem::remove_all(folder);
}

// Runs in both modes because the background must be refused even in scene mode, where the colours
// come from a palette. The single error line has to name the file and the reason.
TEST(LabRender, ABackgroundWithoutPixelsGetsOneLineAndExitCodeTwo) {
    const std::string out = QuveTest::TempPath("render_empty_background.png");
    const std::string background = QuveTest::FixturePath("empty-0x0.ppm");
    for (const char* mode : {"scene", "ambient"}) {
        const QuveTest::LabRun run =
            QuveTest::RunLab("render --size 64x48 --seconds 0.1 --mode " + std::string(mode) +
                             " --background " + background + " --out " + out);
        EXPECT_EQ(run.exitCode, 2) << mode;
        ASSERT_EQ(run.err.size(), 1u) << mode;
        EXPECT_NE(run.err[0].find(background), std::string::npos) << run.err[0];
        EXPECT_NE(run.err[0].find("no pixels"), std::string::npos) << run.err[0];
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Every case has one thing wrong. Palette 19 is the first number past 18, which the engine command
// accepts. Only a non-zero code and some message are required here, not a particular code.
TEST(LabRender, RefusesIncompleteOrBadArguments) {
    const std::string out = QuveTest::TempPath("render_refused.png");
    const std::string cases[] = {
        "render --size 64x48", // no --out
        "render --out " + out, // no --size
        "render --size 64x48 --mode disco --out " + out,
        "render --size 64x48 --palette 19 --out " + out,
        "render --size 0x48 --out " + out,
        "render --size 64x48 --background /nonexistent/picture.png --out " + out,
    };
    for (const std::string& arguments : cases) {
        const QuveTest::LabRun run = QuveTest::RunLab(arguments);
        EXPECT_NE(run.exitCode, 0) << arguments;
        EXPECT_FALSE(run.err.empty()) << arguments;
    }
    // Checked once after all the cases, since the ones that name an output share this path and
    // none may write to it.
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
