#pragma once

#include "settings/Settings.h"

#include <string>

namespace Quve {

// Owns the one Settings record and mirrors it to config.json. Saving writes a temporary file
// beside config.json and moves it into place, so a crash or a full disk never leaves a
// half-written file. Every operation answers with a bool; a file that could not be read, one
// kept because it made no sense and a failed save each leave one line on the error stream.
class ConfigStore {
public:
    // The per-user file: on Windows %APPDATA%\Quvela\config.json, created folder included,
    // with a one-time copy from the older %APPDATA%\Quve\config.json. Where there is no such
    // folder (and on other platforms) the path is empty and nothing is ever written.
    ConfigStore();
    // An explicit file (tests, tools); an empty path means no persistence.
    explicit ConfigStore(std::wstring path);
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // Reads the file forgivingly. A missing file means a first run: defaults, firstRun set and
    // the file written at once. A file that exists but cannot be read, or is not empty but holds
    // no key of ours, is never overwritten while this store lives: the record takes the
    // defaults and Save answers false. False only when the path is empty. autostart always
    // comes from the registry, not from the file.
    bool Load();
    // Writes the whole file; false when the path is empty or the file could not be replaced
    // (the previous file then stays as it was).
    bool Save();
    // Every stored field back to its default, no profiles; firstRun and the path stay.
    void ResetToDefaults();

    // Whether the per-user Run value "Quvela" exists, whatever its data.
    bool IsAutostartRegistered() const;
    // Writes or deletes the Run value (the installed copy's path when there is one, else the
    // running executable's), then sets autostart to whether the value exists now and saves.
    // When the Run key cannot be opened nothing changes and the answer is false; when the value
    // cannot be written or deleted the answer is false and autostart keeps telling the truth.
    bool SetAutostart(bool enable);

    Settings& GetSettings() { return settings_; }
    const Settings& GetSettings() const { return settings_; }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
    Settings settings_;
    bool protectUnreadableFile_ = false; // the file exists but could not be read or made no sense
    std::string lastSaveFailure_;        // why the last save failed; empty after a success
};

} // namespace Quve
