#pragma once

#include "settings/ConfigPlatform.h"

#include <optional>
#include <string>

namespace Quve::ConfigPlatform {

// What the scripted platform holds and how its next autostart change ends.
struct ScriptedPlatform {
    std::optional<std::string> file; // the configuration file, absent when missing
    int saves = 0;
    bool runValue = false;                          // the Run value exists
    AutostartChange change = AutostartChange::Done; // the outcome of every change
};
extern ScriptedPlatform scripted;

} // namespace Quve::ConfigPlatform
