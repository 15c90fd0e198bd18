// Saving and loading against files Windows will not let us touch: the user's file must come
// out of every failure exactly as it was, with no temporary file left behind.
#include "settings/ConfigStore.h"

#include "settings/ConfigFormat.h"
#include "tests/settings/ErrorLines.h"
#include "tests/settings/SettingsExpect.h"
#include "tests/settings/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace Quve {
namespace {

namespace fs = std::filesystem;

// Holds the file open the way another program might, for the life of the object.
class FileLock {
public:
    FileLock(const fs::path& path, DWORD access, DWORD share)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr)) {}
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }

    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE handle_;
};

class ConfigFileWin : public testing::Test {
protected:
    void SetUp() override { WriteBytes(config_, previous_); }
    void TearDown() override { SetFileAttributesW(config_.c_str(), FILE_ATTRIBUTE_NORMAL); }

    void ExpectPreviousFileIntact() {
        EXPECT_EQ(ReadBytes(config_), previous_);
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"config.json"});
    }

    TempFolder folder_;
    fs::path config_ = folder_.Path() / "config.json";
    const std::string previous_ = WriteConfigText(DistinctSettings());
};

TEST_F(ConfigFileWin, AReadOnlyFileIsNotReplaced) {
    ASSERT_TRUE(SetFileAttributesW(config_.c_str(), FILE_ATTRIBUTE_READONLY));
    ConfigStore store(config_.wstring());
    ExpectLineAbout(ErrorLines([&] { EXPECT_FALSE(store.Save()); }), "Could not save the settings file",
                    config_, {"the file is read-only"});
    ExpectPreviousFileIntact();

    ASSERT_TRUE(SetFileAttributesW(config_.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(store.Save()); // the next save tries again
    EXPECT_EQ(ReadBytes(config_), WriteConfigText(Settings{}));
}

TEST_F(ConfigFileWin, AFileHeldOpenByAnotherProgramIsNotReplaced) {
    ConfigStore store(config_.wstring());
    ASSERT_TRUE(store.Load());
    store.GetSettings().mode = Mode::Scene;
    FileLock lock(config_, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(lock.Held());
    ExpectLineAbout(ErrorLines([&] { EXPECT_FALSE(store.Save()); }), "Could not save the settings file",
                    config_, {"0x80070"});
    lock.Release();
    ExpectPreviousFileIntact();

    EXPECT_TRUE(store.Save());
    ConfigStore reader(config_.wstring());
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetSettings().mode, Mode::Scene);
}

TEST_F(ConfigFileWin, AFileThatCannotBeReadAtStartIsNeitherReplacedNorAFirstRun) {
    // Locked against readers but not against deletion, so a replacing move could succeed:
    // only the store's own caution keeps the user's settings.
    FileLock lock(config_, GENERIC_READ, FILE_SHARE_DELETE);
    ASSERT_TRUE(lock.Held());
    ConfigStore store(config_.wstring());
    ExpectLineAbout(ErrorLines([&] { ASSERT_TRUE(store.Load()); }), "Could not read the settings file",
                    config_, {"another program has it open (0x80070020)"});
    EXPECT_FALSE(store.GetSettings().firstRun);
    ExpectSameStoredFields(store.GetSettings(), Settings{});
    EXPECT_FALSE(store.Save());
    lock.Release();
    ExpectPreviousFileIntact();

    ConfigStore later(config_.wstring());
    ASSERT_TRUE(later.Load());
    ExpectSameStoredFields(later.GetSettings(), DistinctSettings());
}

} // namespace
} // namespace Quve
