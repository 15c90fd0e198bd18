#pragma once

#include "settings/Settings.h"
#include "ui/canvas/RecordingCanvas.h"
#include "ui/settings/SettingsView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Quve {

// Counts what the view asks of its window; the clock moves only when a test moves it.
class FakeSettingsHost final : public SettingsViewHost {
public:
    void Invalidate() override { ++invalidations; }
    void RestartSaveTimer() override { ++saveTimerRestarts; }
    void StartAnimationTimer() override { animationTimerRunning = true; }
    void StopAnimationTimer() override { animationTimerRunning = false; }
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    uint64_t NowMs() override { return nowMs; }
    void Hide() override { ++hides; }

    int invalidations = 0;
    int saveTimerRestarts = 0;
    int hides = 0;
    bool animationTimerRunning = false;
    bool captured = false;
    uint64_t nowMs = 1000;
};

// A view over its own Settings record, painted at the window's client size
// into a recording canvas.
class SettingsViewTest : public ::testing::Test {
protected:
    static constexpr float ClientWidth = SettingsClientWidth;
    static constexpr float ClientHeight = SettingsClientHeight;

    SettingsViewTest() {
        view.Services().onChanged = [this] { ++changes; };
        view.Services().save = [this] {
            ++saves;
            return true;
        };
        view.OnCreated(1.0f);
    }

    void SetScale(float scale) { view.OnCreated(scale); }

    void Paint() {
        canvas.Reset();
        const float s = view.Scale();
        view.Paint(canvas, std::floor(ClientWidth * s), std::floor(ClientHeight * s));
    }

    void Open(SettingsPage page) {
        view.Show(static_cast<int>(page));
        Paint();
    }

    // The first drawn text that reads exactly this; fails the test when there is none.
    const DrawCommand& Text(std::wstring_view text) const {
        const DrawCommand* command = canvas.FindText(text);
        EXPECT_NE(command, nullptr) << "no text \"" << std::string(text.begin(), text.end()) << "\"";
        static const DrawCommand none;
        return command != nullptr ? *command : none;
    }
    bool Shows(std::wstring_view text) const { return canvas.FindText(text) != nullptr; }
    // The first text of the page column (right of the sidebar) that reads exactly this.
    const DrawCommand& PageText(std::wstring_view text) const {
        for (const DrawCommand* command : canvas.OfKind(DrawKind::Text)) {
            if (command->text == text && command->rect.left >= 220.0f * view.Scale()) {
                return *command;
            }
        }
        ADD_FAILURE() << "no such text on the page";
        static const DrawCommand none;
        return none;
    }

    // The text that reads so in the row titled rowTitle.
    const DrawCommand& TextInRow(std::wstring_view text, std::wstring_view rowTitle) const {
        const float y = Text(rowTitle).rect.Center().y;
        for (const DrawCommand* command : canvas.OfKind(DrawKind::Text)) {
            if (command->text == text && std::fabs(command->rect.Center().y - y) < 30.0f * view.Scale()) {
                return *command;
            }
        }
        ADD_FAILURE() << "no such text in that row";
        static const DrawCommand none;
        return none;
    }

    // A press and release at the point, then the repaint the window would do.
    void ClickAt(PointF point) {
        view.LButtonDown(static_cast<int>(point.x), static_cast<int>(point.y));
        view.LButtonUp();
        Paint();
    }
    void ClickText(std::wstring_view text) { ClickAt(Text(text).rect.Center()); }

    // The slider region whose row is titled so.
    const HitRegion* SliderOfRow(std::wstring_view title) const {
        const float y = Text(title).rect.Center().y;
        for (const HitRegion& region : view.HitRegions()) {
            if (region.drag && region.rect.top - 20.0f * view.Scale() <= y &&
                region.rect.bottom + 20.0f * view.Scale() >= y) {
                return &region;
            }
        }
        ADD_FAILURE() << "no slider in that row";
        return nullptr;
    }

    // Presses on the slider at a fraction of its width, moves to another (may lie outside
    // 0..1, beyond the slider) and releases, repainting after each step.
    void DragSlider(std::wstring_view title, float pressFraction, float releaseFraction) {
        const HitRegion* slider = SliderOfRow(title);
        ASSERT_NE(slider, nullptr);
        const RectF rect = slider->rect;
        const int y = static_cast<int>(rect.Center().y);
        view.LButtonDown(static_cast<int>(rect.left + pressFraction * rect.Width()), y);
        Paint();
        view.MouseMove(static_cast<int>(rect.left + releaseFraction * rect.Width()), y);
        Paint();
        view.LButtonUp();
        Paint();
    }

    Settings settings;
    FakeSettingsHost host;
    SettingsView view{settings, host};
    RecordingCanvas canvas;
    int changes = 0;
    int saves = 0;
};

} // namespace Quve
