// SetAutostart against a scripted platform: the record and the file must say what the
// registry holds, whatever the change's outcome.
#include "settings/ConfigStore.h"

#include "tests/settings/ScriptedConfigPlatform.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

using ConfigPlatform::AutostartChange;
using ConfigPlatform::scripted;

TEST(ConfigStoreAutostart, TheSwitchAndTheFileFollowTheRegistry) {
    struct Case {
        bool before;
        bool enable;
        AutostartChange change;
        bool result;
        bool after;
        int saves;
    };
    const Case cases[] = {
        {false, true, AutostartChange::Done, true, true, 1},
        {true, false, AutostartChange::Done, true, false, 1},
        {true, true, AutostartChange::Done, true, true, 1},
        // The value could not be written or deleted: the switch keeps the old state.
        {false, true, AutostartChange::Failed, false, false, 1},
        {true, false, AutostartChange::Failed, false, true, 1},
        // The Run key could not be opened: nothing changes, nothing is written.
        {false, true, AutostartChange::KeyUnavailable, false, false, 0},
        {true, false, AutostartChange::KeyUnavailable, false, true, 0},
    };
    for (const Case& c : cases) {
        scripted = {};
        scripted.file = std::string("{ \"mode\": 2 }");
        scripted.runValue = c.before;
        ConfigStore store;
        ASSERT_TRUE(store.Load());
        ASSERT_EQ(store.GetSettings().autostart, c.before);
        scripted.saves = 0;
        scripted.change = c.change;

        EXPECT_EQ(store.SetAutostart(c.enable), c.result) << c.enable;
        EXPECT_EQ(store.GetSettings().autostart, c.after) << c.enable;
        EXPECT_EQ(scripted.saves, c.saves) << c.enable;
        if (c.saves > 0) {
            const std::string line = std::string("\"autostart\": ") + (c.after ? "true" : "false");
            EXPECT_NE(scripted.file->find(line), std::string::npos) << *scripted.file;
        }
    }
}

} // namespace
} // namespace Quve
