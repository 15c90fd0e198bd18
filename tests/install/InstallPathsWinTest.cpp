#include "install/InstallPaths.h"
#include "install/InstallPaths_win.h"

#include <knownfolders.h>

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(InstallPathsWin, TheInstallFolderFollowsTheKnownFolders) {
    const std::wstring userPrograms = KnownFolderPath(FOLDERID_UserProgramFiles);
    const std::wstring local = KnownFolderPath(FOLDERID_LocalAppData);
    ASSERT_FALSE(local.empty());
    // Wine has no per-user program folder, so there the local application-data one is used.
    const std::wstring expected =
        userPrograms.empty() ? local + L"\\Programs\\Quvela" : userPrograms + L"\\Quvela";
    EXPECT_EQ(InstallDir(), expected);
    EXPECT_EQ(InstalledExePath(), expected + L"\\Quvela.exe");
}

} // namespace
} // namespace Quve
