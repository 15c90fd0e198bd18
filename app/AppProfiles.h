#pragma once

#include "settings/Settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quve {

// The mode and motion an app profile imposes; -1 means the user's own value applies.
struct ProfileOverride {
    int32_t mode = -1;
    int32_t motion = -1;

    bool operator==(const ProfileOverride&) const = default;
};

// The first enabled profile whose exe equals the name exactly (same length, same code units:
// no case folding, no wildcards, no path), or no override. With profiles switched off
// nothing matches.
ProfileOverride MatchProfile(const Settings& settings, std::wstring_view exeName);

// The profile half of the once-a-second tick. It keeps the current override and the last
// application seen in front, so that while none can be named (Quvela's own windows, a
// protected process, no window at all) the decision is made again for that application
// against the current list: switching profiles off or removing the matching entry in the
// settings window then takes effect at once rather than when another program comes forward.
//
// Matching runs only when something it depends on changed: the application in front, the list
// itself (the owner calls ListChanged after every settings change) or the override, so a tick
// with nothing new costs nothing however long the list is. A new application in front is
// looked up in a compact index of the names (length, first and last code unit, enabled), built
// again after each list change, so that a long list of long names is not read from memory
// every time.
class ProfileStep {
public:
    // exeName: the lower-case image name of the foreground process, empty when there is none
    // to name. True when the override changed (the lighting block must be refilled).
    bool Tick(const Settings& settings, std::wstring_view exeName);

    const ProfileOverride& Current() const { return current; }
    // The profiles or their switch may have changed: the next tick decides again.
    void ListChanged() {
        stale = true;
        indexStale = true;
    }
    // The user picked a mode while a profile imposed one: the next tick imposes it again as
    // long as the profile's application stays in front.
    void DropModeOverride() {
        current.mode = -1;
        stale = true;
    }

private:
    struct IndexEntry {
        size_t length;
        wchar_t first;
        wchar_t last;
        bool enabled;

        bool operator==(const IndexEntry&) const = default;
    };
    static IndexEntry KeyOf(std::wstring_view name, bool enabled);
    ProfileOverride Lookup(const Settings& settings);

    ProfileOverride current;
    std::wstring lastExeName;
    bool stale = true;             // the current override may not be the list's answer for lastExeName
    std::vector<IndexEntry> index; // one per profile, in list order
    bool indexStale = true;
};

// The suggestions a first start adds, in this order, all enabled.
struct SuggestedProfile {
    std::wstring_view exe;
    int32_t mode;
    int32_t motion;
};
inline constexpr std::array<SuggestedProfile, 6> FirstRunProfiles = {{
    {L"spotify.exe", Mode::Music, Motion::Calm},
    {L"vlc.exe", Mode::Ambient, Motion::Still},
    {L"potplayermini64.exe", Mode::Ambient, Motion::Still},
    {L"mpc-hc64.exe", Mode::Ambient, Motion::Still},
    {L"mpc-be64.exe", Mode::Ambient, Motion::Still},
    {L"applemusic.exe", Mode::Music, Motion::Calm},
}};

void AppendFirstRunProfiles(Settings& settings);

} // namespace Quve
