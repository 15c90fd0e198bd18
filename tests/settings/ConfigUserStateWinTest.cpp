// The real per-user locations: %APPDATA%\Quvela, the older %APPDATA%\Quve and the HKCU Run
// value. These tests hold the CTest lock "quvela_user_state" and put everything back.
#include "settings/ConfigStore.h"

#include "install/InstallPaths.h"
#include "install/InstallPaths_win.h"
#include "settings/ConfigFormat.h"
#include "tests/settings/SettingsExpect.h"
#include "tests/settings/TempFolder.h"

#include <windows.h>

#include <knownfolders.h>

#include <gtest/gtest.h>

#include <optional>

namespace Quve {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

std::optional<RegistryValue> ReadRunValue() {
    RegistryValue value;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, L"Quvela", RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, L"Quvela", RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                     value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

void WriteRunValue(DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RunKey, L"Quvela", type, data, size), ERROR_SUCCESS);
}

void DeleteRunValue() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKey, L"Quvela");
}

std::wstring RunValueText() {
    const std::optional<RegistryValue> value = ReadRunValue();
    if (!value || value->type != REG_SZ || value->data.size() < sizeof(wchar_t)) {
        return L"<no REG_SZ value>";
    }
    // The stored size counts the terminating null.
    EXPECT_EQ(reinterpret_cast<const wchar_t*>(value->data.data())[value->data.size() / sizeof(wchar_t) - 1],
              L'\0');
    return std::wstring(reinterpret_cast<const wchar_t*>(value->data.data()),
                        value->data.size() / sizeof(wchar_t) - 1);
}

std::wstring RunningExePath() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return path;
}

// Puts the Run value back as it was before the test.
class RunValueGuard {
public:
    RunValueGuard() : saved_(ReadRunValue()) {}
    RunValueGuard(const RunValueGuard&) = delete;
    RunValueGuard& operator=(const RunValueGuard&) = delete;
    ~RunValueGuard() {
        if (saved_) {
            RegSetKeyValueW(HKEY_CURRENT_USER, RunKey, L"Quvela", saved_->type, saved_->data.data(),
                            static_cast<DWORD>(saved_->data.size()));
        } else {
            DeleteRunValue();
        }
    }

private:
    std::optional<RegistryValue> saved_;
};

// ---- Location and migration ----

class ConfigLocation : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(appData_.empty());
        std::error_code ignored;
        fs::remove_all(current_, ignored);
        fs::remove_all(older_, ignored);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(current_, ignored);
        fs::remove_all(older_, ignored);
    }

    const fs::path appData_ = KnownFolderPath(FOLDERID_RoamingAppData);
    const fs::path current_ = appData_ / "Quvela";
    const fs::path older_ = appData_ / "Quve";
};

TEST_F(ConfigLocation, TheFileLivesInTheRoamingApplicationDataFolder) {
    ConfigStore store;
    EXPECT_EQ(store.Path(), (current_ / "config.json").wstring());
    EXPECT_TRUE(fs::is_directory(current_)); // created by the store

    ASSERT_TRUE(store.Load());
    EXPECT_TRUE(store.GetSettings().firstRun);
    // The test session names the same folder from the Linux side.
    wchar_t session[1024] = {};
    const DWORD length =
        GetEnvironmentVariableW(L"QUVE_APPDATA", session, static_cast<DWORD>(std::size(session)));
    if (length > 0 && length < std::size(session)) {
        std::wstring unixPath = session;
        std::replace(unixPath.begin(), unixPath.end(), L'/', L'\\');
        EXPECT_EQ(ReadBytes(fs::path(L"Z:" + unixPath) / "Quvela" / "config.json"),
                  WriteConfigText(Settings{}));
    }
}

TEST_F(ConfigLocation, OnlyTheOlderFileIsCopiedOnceAndLoadedWithItsProfiles) {
    fs::create_directories(older_);
    const std::string olderText = WriteConfigText(DistinctSettings());
    WriteBytes(older_ / "config.json", olderText);

    ConfigStore store;
    ASSERT_TRUE(store.Load());
    EXPECT_FALSE(store.GetSettings().firstRun);
    ExpectSameStoredFields(store.GetSettings(), DistinctSettings());
    EXPECT_EQ(ReadBytes(current_ / "config.json"), olderText);
    EXPECT_EQ(ReadBytes(older_ / "config.json"), olderText); // left in place

    // Once the new file exists, the older one no longer matters.
    WriteBytes(older_ / "config.json", WriteConfigText(Settings{}));
    ConfigStore again;
    ASSERT_TRUE(again.Load());
    ExpectSameStoredFields(again.GetSettings(), DistinctSettings());
}

TEST_F(ConfigLocation, WithBothFilesTheNewerLocationWins) {
    fs::create_directories(older_);
    fs::create_directories(current_);
    WriteBytes(older_ / "config.json", WriteConfigText(DistinctSettings()));
    Settings newer;
    newer.mode = Mode::Music;
    const std::string newerText = WriteConfigText(newer);
    WriteBytes(current_ / "config.json", newerText);

    ConfigStore store;
    ASSERT_TRUE(store.Load());
    ExpectSameStoredFields(store.GetSettings(), newer);
    EXPECT_EQ(ReadBytes(current_ / "config.json"), newerText);
}

// ---- Autostart ----

class Autostart : public testing::Test {
protected:
    void SetUp() override { DeleteRunValue(); }

    RunValueGuard guard_;
    TempFolder folder_;
    ConfigStore store_{(folder_.Path() / "config.json").wstring()};
};

TEST_F(Autostart, TurningItOnRegistersTheRunningExecutableWhenNothingIsInstalled) {
    const std::wstring installed = InstalledExePath();
    if (!installed.empty() && fs::exists(installed)) {
        GTEST_SKIP() << "an installed copy exists in this session";
    }
    EXPECT_TRUE(store_.SetAutostart(true));
    EXPECT_EQ(RunValueText(), L"\"" + RunningExePath() + L"\"");
    EXPECT_TRUE(store_.IsAutostartRegistered());
    EXPECT_TRUE(store_.GetSettings().autostart);
    EXPECT_NE(ReadBytes(folder_.Path() / "config.json").find("\"autostart\": true,"), std::string::npos);
}

TEST_F(Autostart, TurningItOnPrefersTheInstalledCopy) {
    const fs::path installed = InstalledExePath();
    ASSERT_FALSE(installed.empty());
    if (fs::exists(installed)) {
        GTEST_SKIP() << "an installed copy exists in this session";
    }
    // Create a stand-in for the installed executable, and remove exactly what was created.
    fs::path created = installed.parent_path();
    while (!fs::exists(created.parent_path())) {
        created = created.parent_path();
    }
    const bool folderExisted = fs::exists(installed.parent_path());
    fs::create_directories(installed.parent_path());
    WriteBytes(installed, "MZ");

    EXPECT_TRUE(store_.SetAutostart(true));
    EXPECT_EQ(RunValueText(), L"\"" + installed.wstring() + L"\"");

    std::error_code ignored;
    fs::remove(installed, ignored);
    if (!folderExisted) {
        fs::remove_all(created, ignored);
    }
}

TEST_F(Autostart, TurningItOffRemovesTheValueAndSucceedsWhenItIsAlreadyGone) {
    ASSERT_TRUE(store_.SetAutostart(true));
    EXPECT_TRUE(store_.SetAutostart(false));
    EXPECT_FALSE(ReadRunValue().has_value());
    EXPECT_FALSE(store_.IsAutostartRegistered());
    EXPECT_FALSE(store_.GetSettings().autostart);
    EXPECT_NE(ReadBytes(folder_.Path() / "config.json").find("\"autostart\": false,"), std::string::npos);

    store_.GetSettings().autostart = true;
    EXPECT_TRUE(store_.SetAutostart(false));
    EXPECT_FALSE(store_.GetSettings().autostart);
}

TEST_F(Autostart, LoadTakesTheFlagFromTheRegistryWhateverTheFileSays) {
    const std::wstring longPath = L"\"C:\\" + std::wstring(1000, L'x') + L".exe\"";
    const DWORD number = 0;
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    };
    const Case cases[] = {
        {"a path elsewhere", REG_SZ, L"\"D:\\Other\\Quvela.exe\"", sizeof(L"\"D:\\Other\\Quvela.exe\"")},
        {"an empty text", REG_SZ, L"", sizeof(wchar_t)},
        {"a text longer than any path buffer", REG_SZ, longPath.c_str(),
         static_cast<DWORD>((longPath.size() + 1) * sizeof(wchar_t))},
        {"a number", REG_DWORD, &number, sizeof number},
    };
    Settings onDisk;
    onDisk.autostart = false;
    WriteBytes(folder_.Path() / "config.json", WriteConfigText(onDisk));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRunValue(c.type, c.data, c.size);
        ConfigStore store((folder_.Path() / "config.json").wstring());
        ASSERT_TRUE(store.Load());
        EXPECT_TRUE(store.GetSettings().autostart);
    }

    DeleteRunValue();
    onDisk.autostart = true;
    WriteBytes(folder_.Path() / "config.json", WriteConfigText(onDisk));
    ConfigStore store((folder_.Path() / "config.json").wstring());
    ASSERT_TRUE(store.Load());
    EXPECT_FALSE(store.GetSettings().autostart);
}

TEST_F(Autostart, AFirstStartAlsoTakesTheFlagFromTheRegistry) {
    // A Run value left by an earlier installation whose configuration folder was removed.
    const wchar_t data[] = L"\"C:\\Old\\Quvela.exe\"";
    WriteRunValue(REG_SZ, data, sizeof data);
    ASSERT_TRUE(folder_.Names().empty());
    ASSERT_TRUE(store_.Load());
    EXPECT_TRUE(store_.GetSettings().firstRun);
    EXPECT_TRUE(store_.GetSettings().autostart);
}

TEST_F(Autostart, WithoutARunKeyNothingChanges) {
    HKEY run = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RunKey, 0, KEY_READ, &run), ERROR_SUCCESS);
    DWORD values = 0;
    DWORD subkeys = 0;
    RegQueryInfoKeyW(run, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(run);
    if (values != 0 || subkeys != 0) {
        GTEST_SKIP() << "the Run key holds other entries; it is not removed for this test";
    }
    struct RecreateRunKey {
        ~RecreateRunKey() {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, RunKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) ==
                ERROR_SUCCESS) {
                RegCloseKey(key);
            }
        }
    } recreate;
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, RunKey), ERROR_SUCCESS);

    EXPECT_FALSE(store_.SetAutostart(true));
    EXPECT_FALSE(store_.GetSettings().autostart);
    EXPECT_FALSE(store_.IsAutostartRegistered());
    EXPECT_TRUE(folder_.Names().empty()); // nothing saved
}

} // namespace
} // namespace Quve
