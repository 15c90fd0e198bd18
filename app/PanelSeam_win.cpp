// The quick-controls panel as the wiring sees it.
#include "app/WindowSeams_win.h"

#include "common/Log.h"
#include "common/PixelRect_win.h"
#include "ui/popover/PopoverWindow_win.h"

namespace Quve {
namespace {

class PopoverPanel final : public PanelPort {
public:
    bool Initialize(HINSTANCE instance, PanelCallbacks callbacks) {
        if (!popover.Initialize(instance)) {
            return false;
        }
        popover.SetCallbacks(std::move(callbacks.onState), std::move(callbacks.onAction));
        return true;
    }

    void ShowAt(const PixelRect& anchor) override { popover.ShowAt(ToRect(anchor)); }
    void ToggleAt(const PixelRect& anchor) override { popover.ToggleAt(ToRect(anchor)); }
    void Hide() override { popover.Hide(); }
    bool IsVisible() const override { return popover.IsVisible(); }
    void SetState(const UIState& state) override { popover.SetState(state); }
    void RaiseIfVisible() override { popover.RaiseIfVisible(); }

private:
    PopoverWindow popover;
};

} // namespace

std::unique_ptr<PanelPort> CreatePanelWindow(HINSTANCE instance, PanelCallbacks callbacks) {
    auto panel = std::make_unique<PopoverPanel>();
    if (!panel->Initialize(instance, std::move(callbacks))) {
        // No panel at all rather than one that cannot show: the tray's left click then opens
        // the menu.
        LogError("Failed to initialize popover window.");
        return nullptr;
    }
    return panel;
}

} // namespace Quve
