#include "settings/ConfigStore.h"

#include "settings/ConfigFormat.h"
#include "settings/ConfigPlatform.h"

#include <new>
#include <utility>

namespace Quve {

ConfigStore::ConfigStore() : path_(ConfigPlatform::ResolveDefaultConfigPath()) {}

ConfigStore::ConfigStore(std::wstring path) : path_(std::move(path)) {}

bool ConfigStore::Load() {
    if (path_.empty()) {
        return false;
    }
    ConfigPlatform::ReadOutcome outcome = ConfigPlatform::ReadOutcome::Unreadable;
    try {
        std::string bytes;
        outcome = ConfigPlatform::ReadConfigFile(path_, bytes);
        if (outcome == ConfigPlatform::ReadOutcome::Read) {
            ReadConfigText(bytes, settings_);
        }
    } catch (const std::bad_alloc&) {
        outcome = ConfigPlatform::ReadOutcome::Unreadable; // more than the memory left can hold
    }
    switch (outcome) {
    case ConfigPlatform::ReadOutcome::Read:
        protectUnreadableFile_ = false;
        break;
    case ConfigPlatform::ReadOutcome::Missing:
        protectUnreadableFile_ = false;
        ResetToDefaults();
        settings_.firstRun = true;
        Save();
        break;
    case ConfigPlatform::ReadOutcome::Unreadable:
        // Perhaps locked by a backup or sync tool for a moment: run on defaults, but never
        // replace the user's settings with them, and do not treat this as a first start.
        protectUnreadableFile_ = true;
        ResetToDefaults();
        break;
    }
    settings_.autostart = IsAutostartRegistered();
    return true;
}

bool ConfigStore::Save() {
    if (path_.empty() || protectUnreadableFile_) {
        return false;
    }
    try {
        return ConfigPlatform::ReplaceConfigFile(path_, WriteConfigText(settings_));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ConfigStore::ResetToDefaults() {
    settings_.ResetToDefaults();
}

bool ConfigStore::IsAutostartRegistered() const {
    return ConfigPlatform::IsAutostartRegistered();
}

bool ConfigStore::SetAutostart(bool enable) {
    const ConfigPlatform::AutostartChange change = ConfigPlatform::ChangeAutostart(enable);
    if (change == ConfigPlatform::AutostartChange::KeyUnavailable) {
        return false;
    }
    // The switch shows what the registry holds now: after a refused write or delete it keeps
    // the previous state rather than claiming the one asked for.
    settings_.autostart = ConfigPlatform::IsAutostartRegistered();
    Save();
    return change == ConfigPlatform::AutostartChange::Done;
}

} // namespace Quve
