/*
 * Checks the filter that turns the shell's tray icon events into at most one action each. One
 * physical click can arrive as two events, so the filter keeps the time of the last accepted click
 * and drops repeats within 650 ms. It also remembers whether the shell speaks version 4 of the
 * protocol and whether a menu is open. Times are passed in with the events, so the tests need no
 * real clock.
 */
#include "ui/tray/TrayClicks.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quve {
namespace {

struct Event {
    uint32_t event;
    uint64_t ms;
};

// Returns one action per event, None included, so results line up with the input. The filter keeps
// its state between calls.
std::vector<TrayAction> Feed(TrayClickFilter& filter, const std::vector<Event>& events) {
    std::vector<TrayAction> actions;
    for (const Event& e : events) {
        actions.push_back(filter.OnEvent(e.event, e.ms));
    }
    return actions;
}

constexpr TrayAction None = TrayAction::None;
constexpr TrayAction Toggle = TrayAction::TogglePanel;
constexpr TrayAction Menu = TrayAction::ShowMenu;

TEST(TrayClicksTest, OneLeftClickReportedTwiceTogglesOnce) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<TrayAction> expected;
    };
    // In the burst, 800 is accepted because it is 800 ms after the click at 0; measured from the
    // ignored event at 400 it would be dropped. The click at 10 ms must count too, so having no
    // earlier click cannot be treated as a click at time 0.
    const Case cases[] = {
        {"button-up then select",
         {{TrayEvent::LeftButtonUp, 5000}, {TrayEvent::Select, 5001}},
         {Toggle, None}},
        {"double click",
         {{TrayEvent::LeftButtonUp, 5000},
          {TrayEvent::Select, 5000},
          {TrayEvent::LeftButtonUp, 5200},
          {TrayEvent::Select, 5201}},
         {Toggle, None, None, None}},
        {"649 ms later", {{TrayEvent::Select, 5000}, {TrayEvent::Select, 5649}}, {Toggle, None}},
        {"650 ms later", {{TrayEvent::Select, 5000}, {TrayEvent::Select, 5650}}, {Toggle, Toggle}},
        {"keyboard", {{TrayEvent::KeySelect, 100}, {TrayEvent::KeySelect, 900}}, {Toggle, Toggle}},
        {"the very first click, early after boot", {{TrayEvent::Select, 10}}, {Toggle}},
        // The guard runs from the last accepted click, not from the last event.
        {"a burst",
         {{TrayEvent::Select, 0}, {TrayEvent::Select, 400}, {TrayEvent::Select, 800}},
         {Toggle, None, Toggle}},
    };
    for (const Case& c : cases) {
        // A new filter for each case, so no accepted click carries over to the next.
        TrayClickFilter filter;
        EXPECT_EQ(Feed(filter, c.events), c.expected) << c.name;
    }
}

TEST(TrayClicksTest, OneRightClickOpensOneMenu) {
    // Version 4 is the default: the button message is ignored and the context menu event opens the
    // menu, or one click would open two.
    TrayClickFilter version4;
    EXPECT_EQ(Feed(version4, {{TrayEvent::RightButtonUp, 1000}, {TrayEvent::ContextMenu, 1001}}),
              (std::vector<TrayAction>{None, Menu}));

    // An older shell sends only the button message for the mouse, and WM_CONTEXTMENU for the
    // keyboard's menu key.
    TrayClickFilter older;
    older.SetVersion4(false);
    EXPECT_EQ(Feed(older, {{TrayEvent::RightButtonUp, 1000}, {TrayEvent::ContextMenu, 3000}}),
              (std::vector<TrayAction>{Menu, Menu}));
}

TEST(TrayClicksTest, NothingOpensFromInsideAnOpenMenu) {
    TrayClickFilter filter;
    filter.SetMenuOpen(true);
    EXPECT_EQ(
        Feed(filter,
             {{TrayEvent::ContextMenu, 1000}, {TrayEvent::Select, 1100}, {TrayEvent::RightButtonUp, 1200}}),
        (std::vector<TrayAction>{None, None, None}));
    filter.SetMenuOpen(false);
    // The toggle comes 100 ms after the menu, so opening a menu does not start the click guard.
    EXPECT_EQ(Feed(filter, {{TrayEvent::ContextMenu, 3000}, {TrayEvent::Select, 3100}}),
              (std::vector<TrayAction>{Menu, Toggle}));
}

TEST(TrayClicksTest, OtherEventsDoNothing) {
    TrayClickFilter filter;
    for (const uint32_t event :
         {0x0200u /* mouse move */, 0x0201u /* left down */, 0x0203u /* double click */,
          0x0204u /* right down */, 0x0402u /* balloon shown */}) {
        // All events share the time 5000, so had one of them started the guard, the final Select
        // would be dropped.
        EXPECT_EQ(filter.OnEvent(event, 5000), None) << event;
    }
    EXPECT_EQ(filter.OnEvent(TrayEvent::Select, 5000), Toggle); // and none of them armed the guard
}

} // namespace
} // namespace Quve
