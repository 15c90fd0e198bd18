// A scripted stand-in for the platform layer, linked instead of ConfigStore_posix.cpp or
// ConfigStore_win.cpp, for the outcomes no real registry can be made to produce on demand.
#include "tests/settings/ScriptedConfigPlatform.h"

namespace Quve::ConfigPlatform {

ScriptedPlatform scripted;

std::wstring ResolveDefaultConfigPath() {
    return L"scripted-config.json";
}

ReadOutcome ReadConfigFile(const std::wstring&, std::string& bytes, std::string&) {
    if (!scripted.file) {
        return ReadOutcome::Missing;
    }
    bytes = *scripted.file;
    return ReadOutcome::Read;
}

bool ReplaceConfigFile(const std::wstring&, std::string_view bytes, std::string&) {
    scripted.file = std::string(bytes);
    ++scripted.saves;
    return true;
}

bool IsAutostartRegistered() {
    return scripted.runValue;
}

AutostartChange ChangeAutostart(bool enable) {
    if (scripted.change == AutostartChange::Done) {
        scripted.runValue = enable;
    }
    return scripted.change;
}

} // namespace Quve::ConfigPlatform
