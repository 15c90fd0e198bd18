#pragma once

#include <algorithm>
#include <cstdint>

namespace Quve {

// The pages of the settings window, in sidebar order; the numbers are those of
// "--show-settings N".
enum class SettingsPage : uint32_t {
    General,
    Lighting,
    Motion,
    ScreenSync,
    Music,
    AppProfiles,
    Performance,
    About,
};
inline constexpr int SettingsPageTotal = 8;

// Any page number made a page: below 0 gives General, beyond the last gives About.
constexpr SettingsPage SettingsPageFromNumber(int64_t number) {
    return static_cast<SettingsPage>(std::clamp<int64_t>(number, 0, SettingsPageTotal - 1));
}

} // namespace Quve
