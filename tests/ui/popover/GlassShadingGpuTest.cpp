// Runs the glass shader itself, both entry points, on a software OpenGL rasteriser over a
// synthetic backdrop with a mip chain, and compares every pixel with the CPU model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/SpirvGlProgram.h"
#include "ui/popover/GlassModel.h"

namespace {

using Quve::Float2;
using Quve::Float4;
using Quve::GlassBackdrop;
using Quve::GlassConstants;

// A screen capture with detail at every scale the glass reads: fine stripes (sharp rim levels),
// a coarse checker (the blurred middle), a gradient and a few hard colour edges (dispersion),
// in 8-bit steps like a real capture.
std::vector<std::uint8_t> SyntheticCapture(int width, int height) {
    std::vector<std::uint8_t> bgra;
    bgra.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double stripes = 0.5 + 0.5 * std::sin(x * 0.9 + y * 0.35);
            const bool checker = ((x / 24) + (y / 24)) % 2 == 0;
            const bool window = x > width / 5 && x < width / 2 && y > height / 6 && y < height / 3;
            const double r = window ? 0.95 : 0.2 + 0.6 * stripes;
            const double g = window ? 0.9 : (checker ? 0.75 : 0.15);
            const double b = static_cast<double>(y) / height * (x % 40 < 20 ? 1.0 : 0.4);
            bgra.push_back(static_cast<std::uint8_t>(std::lround(b * 255.0)));
            bgra.push_back(static_cast<std::uint8_t>(std::lround(g * 255.0)));
            bgra.push_back(static_cast<std::uint8_t>(std::lround(r * 255.0)));
            bgra.push_back(0);
        }
    }
    Quve::MakeOpaque(bgra);
    return bgra;
}

GlassBackdrop BackdropOf(const std::vector<std::uint8_t>& bgra, int width, int height) {
    std::vector<Float4> texels;
    texels.reserve(bgra.size() / 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        texels.push_back(
            {bgra[i + 2] / 255.0f, bgra[i + 1] / 255.0f, bgra[i] / 255.0f, bgra[i + 3] / 255.0f});
    }
    return GlassBackdrop::WithBoxMipChain(width, height, std::move(texels));
}

// The glass program on the software rasteriser: constants at b0, backdrop on unit 0.
class GpuGlassShader {
public:
    std::string Initialize() { return gpu.Initialize(QUVE_VS_SPIRV, QUVE_PS_SPIRV); }

    void SetBackdrop(const GlassBackdrop& backdrop) {
        std::vector<QuveTest::TextureLevel> levels;
        for (const GlassBackdrop::Level& level : backdrop.Levels()) {
            levels.push_back({level.width, level.height, &level.texels[0].x});
        }
        gpu.SetTexture(0, levels);
    }

    std::vector<float> Render(const GlassConstants& constants) {
        gpu.SetUniformBlock(0, &constants, sizeof constants);
        return gpu.Render(static_cast<int>(constants.u_Size.x), static_cast<int>(constants.u_Size.y));
    }

private:
    QuveTest::SpirvGlProgram gpu{MaxWidth, MaxHeight};
    static constexpr int MaxWidth = 480;
    static constexpr int MaxHeight = 558;
};

// The GPU's exp, pow and rsqrt are not the C library's, and its texture coordinates round a
// little differently: a few units in the last place, well under one 8-bit level, and well under
// what any one constant of the glass changes.
constexpr double Tolerance = 5e-5;

struct Size {
    const char* name;
    int width;
    int height;
    float radius;
};

struct Difference {
    double largest = 0.0;
    int x = 0;
    int y = 0;
};

class GlassShadingGpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shader = new GpuGlassShader;
        failure = shader->Initialize();
    }
    static void TearDownTestSuite() {
        delete shader;
        shader = nullptr;
    }

    static GpuGlassShader* shader;
    static std::string failure;
};

GpuGlassShader* GlassShadingGpuTest::shader = nullptr;
std::string GlassShadingGpuTest::failure;

TEST_F(GlassShadingGpuTest, ShaderMatchesTheCpuModelOnEveryPixel) {
    ASSERT_EQ(failure, "") << "the software OpenGL rasteriser must run the shader";
    // The panel at 100 % and at 150 % scaling, as the popover draws it.
    const Size sizes[] = {{"100 %", 320, 372, 22.0f}, {"150 %", 480, 558, 33.0f}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.name);
        const std::vector<std::uint8_t> capture = SyntheticCapture(size.width, size.height);
        const GlassBackdrop backdrop = BackdropOf(capture, size.width, size.height);
        const float luminance = Quve::BackdropLuminance(capture);
        shader->SetBackdrop(backdrop);
        for (const float opacity : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "opacity " << opacity);
            const GlassConstants constants =
                Quve::MakeGlassConstants(static_cast<float>(size.width), static_cast<float>(size.height),
                                         size.radius, opacity, 0.97f + 0.03f * opacity, luminance);
            const std::vector<float> rgba = shader->Render(constants);
            ASSERT_EQ(rgba.size(),
                      static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4);
            Difference difference;
            long covered = 0, refracted = 0, clear = 0;
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    Quve::GlassPixelTrace trace;
                    const Float2 q = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                    const Float4 model = Quve::ShadeGlassPixel(constants, backdrop, q, trace);
                    const float* pixel =
                        &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                               static_cast<std::size_t>(x)) *
                              4];
                    const float expected[4] = {model.x, model.y, model.z, model.w};
                    for (int channel = 0; channel < 4; ++channel) {
                        const double d = std::abs(double(pixel[channel]) - expected[channel]);
                        if (d > difference.largest) {
                            difference = {d, x, y};
                        }
                    }
                    covered += trace.coverage >= 1.0f ? 1 : 0;
                    refracted += trace.coverage >= 1.0f && trace.lens > 0.1f ? 1 : 0;
                    clear += trace.coverage <= 0.0f ? 1 : 0;
                }
            }
            const std::size_t at =
                (static_cast<std::size_t>(difference.y) * static_cast<std::size_t>(size.width) +
                 static_cast<std::size_t>(difference.x)) *
                4;
            const Float4 model = Quve::ShadeGlassPixel(
                constants, backdrop,
                {static_cast<float>(difference.x) + 0.5f, static_cast<float>(difference.y) + 0.5f});
            EXPECT_LE(difference.largest, Tolerance)
                << "pixel (" << difference.x << ", " << difference.y << "): shader RGBA " << rgba[at] << ' '
                << rgba[at + 1] << ' ' << rgba[at + 2] << ' ' << rgba[at + 3] << ", model " << model.x << ' '
                << model.y << ' ' << model.z << ' ' << model.w;
            // The comparison must span the lens, the flat middle and the clear corners.
            const long pixels = static_cast<long>(size.width) * size.height;
            EXPECT_GT(covered, pixels / 2);
            EXPECT_GT(refracted, pixels / 20);
            EXPECT_GT(clear, 100);
        }
    }
}

} // namespace
