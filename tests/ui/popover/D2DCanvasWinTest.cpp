/*
 * Draws small scenes through D2DCanvas into a WIC bitmap and checks the bytes that come out. SetUp
 * builds the factories, bitmap and render target, then binds the canvas to that target. Render
 * runs one scene and copies the bitmap into the pixels vector, which At and CoveredIn read, so a
 * test has to render before it looks at pixels, and a second Render replaces the first one's
 * result. Text measuring and font lookup need no drawing pass.
 */
#include "ui/canvas/D2DCanvas_win.h"
#include "ui/popover/DrawingResources_win.h"
#include "ui/popover/PaletteSwatch.h"

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace Quve {
namespace {

constexpr UINT Side = 64;

// Channels in the bitmap's byte order. Colours are premultiplied, so pure red at half opacity
// reads as r 128, a 128 and not r 255.
struct Pixel {
    int b, g, r, a;
};

// A canvas on a software WIC bitmap: the same Direct2D paths the windows use, read back.
class D2DCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(SUCCEEDED(
            CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))));
        ASSERT_TRUE(SUCCEEDED(
            wic->CreateBitmap(Side, Side, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)));
        ASSERT_TRUE(SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2d.GetAddressOf())));
        ASSERT_TRUE(SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                  reinterpret_cast<IUnknown**>(dwrite.GetAddressOf()))));
        // At 96 DPI one canvas unit is one pixel, so the coordinates in the scenes double as pixel
        // indices. The format has to agree with the bitmap's premultiplied BGRA.
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_SOFTWARE,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
        ASSERT_TRUE(SUCCEEDED(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), properties, &target)));
        canvas = std::make_unique<D2DCanvas>(dwrite.Get());
        ChooseFontFamilies(*canvas, dwrite.Get());
        canvas->SetTarget(target.Get());
    }

    void TearDown() override {
        // The canvas goes first because it was handed raw pointers to the target and the
        // DirectWrite factory. The COM pointers are reset by hand because the members would
        // otherwise release their objects after CoUninitialize.
        canvas.reset();
        target.Reset();
        bitmap.Reset();
        wic.Reset();
        d2d.Reset();
        dwrite.Reset();
        CoUninitialize();
    }

    template <typename Draw>
    void Render(Draw draw) {
        target->BeginDraw();
        // Untouched pixels must end with alpha 0, since CoveredIn counts whatever is above it.
        canvas->Clear({0, 0, 0, 0});
        draw(*canvas);
        // Direct2D batches drawing calls and reports their errors here, so the bitmap is read only
        // after EndDraw succeeds.
        ASSERT_TRUE(SUCCEEDED(target->EndDraw()));
        pixels.assign(Side * Side * 4, 0);
        ASSERT_TRUE(SUCCEEDED(
            bitmap->CopyPixels(nullptr, Side * 4, static_cast<UINT>(pixels.size()), pixels.data())));
    }

    // Needs an earlier Render and coordinates from 0 to Side - 1. Rows are packed without padding,
    // so (16, 16) starts at byte (16 * 64 + 16) * 4 = 4160.
    Pixel At(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * Side + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // The right and bottom edges are exclusive, and a partly covered, antialiased pixel counts as
    // much as a solid one.
    int CoveredIn(int left, int top, int right, int bottom) const {
        int covered = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                covered += At(x, y).a > 0 ? 1 : 0;
            }
        }
        return covered;
    }

    ComPtr<IWICImagingFactory> wic;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1Factory> d2d;
    ComPtr<IDWriteFactory> dwrite;
    ComPtr<ID2D1RenderTarget> target;
    std::unique_ptr<D2DCanvas> canvas;
    std::vector<uint8_t> pixels;
};

TEST_F(D2DCanvasTest, PushedOpacitiesMultiplyTheAlphaOfEveryShape) {
    Render([](Canvas& c) {
        c.PushOpacity(0.5f);
        c.FillCircle({16, 16}, 10, {1, 0, 0, 1});
        // Nested opacities multiply: 0.5 * 0.5 = 0.25, which is about 64 of 255. The circle above
        // has only the first push, so its alpha is about 128.
        c.PushOpacity(0.5f);
        c.FillRoundedRect({36, 6, 60, 26}, 4, {0, 0, 1, 1});
        c.PopOpacity();
        c.PopOpacity();
        // Both pushes are undone by now, so this shape must reach exactly 255.
        c.FillRoundedRect({6, 40, 26, 60}, 4, {0, 1, 0, 1});
    });
    const Pixel red = At(16, 16);
    EXPECT_NEAR(red.a, 128, 2);
    EXPECT_NEAR(red.r, 128, 2); // premultiplied
    EXPECT_EQ(red.b, 0);
    EXPECT_NEAR(At(48, 16).a, 64, 2);
    EXPECT_NEAR(At(48, 16).b, 64, 2);
    EXPECT_EQ(At(16, 50).a, 255);
    EXPECT_EQ(At(2, 2).a, 0);
}

TEST_F(D2DCanvasTest, ClipsNestAndUnwind) {
    Render([](Canvas& c) {
        c.PushClip({0, 0, 32, 64});
        // Only the overlap of both clips, the top left 32 x 32 square, can be painted. After one
        // pop the left half is open again, so the second fill leaves 32 x 24 pixels, and rows 32
        // to 39 stay empty.
        c.PushClip({0, 0, 64, 32});
        c.FillRoundedRect({0, 0, 64, 64}, 0, {1, 1, 1, 1});
        c.PopClip();
        c.FillRoundedRect({0, 40, 64, 64}, 0, {1, 1, 1, 1});
        c.PopClip();
        // This corner lies outside both clips, so its 64 pixels appear only if the last pop really
        // lifted the outer one.
        c.FillRoundedRect({56, 56, 64, 64}, 0, {1, 1, 1, 1});
    });
    EXPECT_EQ(CoveredIn(0, 0, 32, 32), 32 * 32);
    EXPECT_EQ(CoveredIn(32, 0, 64, 32), 0);
    EXPECT_EQ(CoveredIn(0, 32, 32, 40), 0);
    EXPECT_EQ(CoveredIn(0, 40, 32, 64), 32 * 24);
    EXPECT_EQ(CoveredIn(32, 40, 56, 56), 0);
    EXPECT_EQ(CoveredIn(56, 56, 64, 64), 64);
}

TEST_F(D2DCanvasTest, CachedSwatchFollowsItsPlacementAndOpacity) {
    CreatePaletteBrushes(*canvas);
    const RectF wide{0, 0, 64, 16};
    Render([&](Canvas& c) {
        LinearGradient across = PaletteSwatchGradient(0, wide, 1.0f);
        across.end = {64, 0}; // horizontal, so the columns read the stops
        c.FillRoundedRectGradient(wide, 0, across);
        // The same cached brush placed across a second strip, faded.
        LinearGradient second = PaletteSwatchGradient(0, {0, 32, 32, 48}, 0.5f);
        second.start = {0, 32};
        second.end = {32, 32};
        c.FillRoundedRectGradient({0, 32, 64, 48}, 0, second);
    });
    const Pixel first = At(0, 8);
    // The centre of pixel 0 lies 1/128 of the way along, which moves red by less than one step
    // between 0xF2 and 0xA3. The tolerance covers that and rounding.
    EXPECT_NEAR(first.r, 0xF2, 3);
    EXPECT_NEAR(first.g, 0xA5, 3);
    EXPECT_NEAR(first.b, 0x41, 3);
    const Pixel last = At(63, 8);
    EXPECT_NEAR(last.r, 0xA3, 3);
    EXPECT_NEAR(last.g, 0x40, 3);
    // Beyond its end point the gradient clamps to the last colour.
    const Pixel clamped = At(48, 40);
    EXPECT_NEAR(clamped.a, 128, 2);
    // The second gradient ends at x = 32, so column 48 shows the last stop, halved by
    // premultiplying with the 0.5 opacity.
    EXPECT_NEAR(clamped.r, 0xA3 / 2, 3);
}

TEST_F(D2DCanvasTest, FadingGradientStopsFadeOut) {
    // A white sheen from transparent to half: premultiplied pixels never brighter than their alpha.
    const GradientStop stops[] = {{0.0f, White(0.0f)}, {1.0f, White(0.5f)}};
    LinearGradient sheen;
    // The gradient refers to this array, which therefore has to outlive the drawing call.
    sheen.stops = stops;
    sheen.stopCount = 2;
    sheen.start = {0, 0};
    sheen.end = {64, 0};
    Render([&](Canvas& c) { c.FillRoundedRectGradient({0, 0, 64, 64}, 0, sheen); });
    for (int x : {0, 16, 32, 63}) {
        const Pixel p = At(x, 10);
        EXPECT_LE(p.r, p.a + 1) << x;
        EXPECT_LE(p.b, p.a + 1) << x;
    }
    // Alpha climbs to 127.5 across 64 columns. Sampled at pixel centres, that is about 1 in column
    // 0 and 126.5 in column 63.
    EXPECT_LE(At(0, 10).a, 3);
    EXPECT_NEAR(At(63, 10).a, 127, 3);
    EXPECT_NEAR(At(63, 10).r, 127, 3);
}

TEST_F(D2DCanvasTest, TextIsDrawnInsideItsRectangleOnly) {
    const TextStyle label{FontRole::Text, 20, 600, TextAlign::Leading, ParagraphAlign::Center, false};
    const SizeF shortWidth = canvas->MeasureText(L"Qu", label);
    const SizeF longWidth = canvas->MeasureText(L"Quvela Quvela", label);
    EXPECT_GT(shortWidth.width, 0.0f);
    EXPECT_GT(longWidth.width, 3.0f * shortWidth.width);
    EXPECT_GT(shortWidth.height, 10.0f);

    Render([&](Canvas& c) { c.DrawText(L"Quvela Quvela", label, {4, 16, 40, 48}, {1, 1, 1, 1}); });
    // Glyph shapes depend on the installed fonts, so this asks only for some ink, not for an exact
    // count.
    EXPECT_GT(CoveredIn(4, 16, 40, 48), 20);
    EXPECT_EQ(CoveredIn(40, 0, 64, 64), 0);
    EXPECT_EQ(CoveredIn(0, 0, 64, 14), 0);
}

TEST_F(D2DCanvasTest, FamilyLookupTellsInstalledFromMissing) {
    EXPECT_FALSE(FontFamilyExists(dwrite.Get(), L"No Such Family 7f3a"));
    EXPECT_FALSE(FontFamilyExists(nullptr, L"Segoe UI"));
    EXPECT_FALSE(FontFamilyExists(dwrite.Get(), nullptr));
    ComPtr<IDWriteFontCollection> fonts;
    ASSERT_TRUE(SUCCEEDED(dwrite->GetSystemFontCollection(&fonts)));
    // The positive case takes its name from the first installed family, so it does not rely on any
    // particular font being present.
    ASSERT_GT(fonts->GetFontFamilyCount(), 0u);
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteLocalizedStrings> names;
    ASSERT_TRUE(SUCCEEDED(fonts->GetFontFamily(0, &family)));
    ASSERT_TRUE(SUCCEEDED(family->GetFamilyNames(&names)));
    wchar_t name[256] = {};
    ASSERT_TRUE(SUCCEEDED(names->GetString(0, name, 256)));
    EXPECT_TRUE(FontFamilyExists(dwrite.Get(), name)) << name;
}

} // namespace
} // namespace Quve
