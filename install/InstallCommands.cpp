#include "install/InstallCommands.h"

#include "common/FolderPath.h"

#include <algorithm>

namespace Quve {
namespace {

constexpr wchar_t InformationAddress[] = L"https://github.com/quvela/quvela";
// The project's version, as the version record of the executable carries it.
constexpr wchar_t ProductVersion[] = L"" QUVE_PRODUCT_VERSION;

bool IsPlainName(std::wstring_view name) {
    const auto plain = [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L' ' || c == L'.' || c == L'-' || c == L'_';
    };
    return !name.empty() && name != L"." && name != L".." && std::all_of(name.begin(), name.end(), plain);
}

} // namespace

std::wstring QuotedProgram(std::wstring_view path) {
    if (path.empty() || path.find(L'"') != std::wstring_view::npos) {
        return {};
    }
    std::wstring quoted = L"\"";
    return quoted.append(path).append(L"\"");
}

std::wstring LaunchCommandLine(std::wstring_view exe) {
    return QuotedProgram(exe);
}

std::wstring UninstallCommandLine(std::wstring_view exe) {
    std::wstring command = QuotedProgram(exe);
    return command.empty() ? command : command.append(L" --uninstall");
}

FolderRemoval FolderRemovalCommand(std::wstring_view commandInterpreter, std::wstring_view installFolder) {
    const std::wstring parent = ParentPath(installFolder);
    const std::wstring_view leaf = LeafName(installFolder);
    const std::wstring interpreter = QuotedProgram(commandInterpreter);
    if (!IsUsableFolder(parent) || !IsPlainName(leaf) || interpreter.empty()) {
        return {};
    }
    // /D: no AutoRun commands from the registry run first. Only one "%" appears, so nothing
    // here is an environment variable reference.
    const std::wstring name = L"\"" + std::wstring(leaf) + L"\"";
    FolderRemoval removal;
    removal.commandLine = interpreter +
                          L" /D /C for /L %i in (1,1,10) do (ping 127.0.0.1 -n 2 > nul & rmdir /S /Q " +
                          name + L" & if not exist " + name + L" exit)";
    removal.currentDirectory = parent;
    return removal;
}

std::vector<RegistryValue> UninstallEntryValues(std::wstring_view exe, std::wstring_view installFolder) {
    const std::wstring uninstall = UninstallCommandLine(exe);
    if (uninstall.empty()) {
        return {};
    }
    return {
        {L"DisplayName", std::wstring(L"Quvela")},
        {L"DisplayVersion", std::wstring(ProductVersion)},
        {L"Publisher", std::wstring(L"Quvela")},
        {L"DisplayIcon", std::wstring(exe)},
        {L"InstallLocation", std::wstring(installFolder)},
        {L"UninstallString", uninstall},
        {L"URLInfoAbout", std::wstring(InformationAddress)},
        {L"NoModify", uint32_t{1}},
        {L"NoRepair", uint32_t{1}},
    };
}

} // namespace Quve
