// The settings record, where its file lives, how the file is read and the
// eleven lines that are written back.
#include "indicator/settings.h"

#include <windows.h>

#include "indicator/program.h"
#include "language/language_table.h"
#include "platform/files.h"
#include "platform/ini_reader.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/text.h"

IniStruc currentSettings;
IniStruc settingsBefore;
std::wstring settingsDirectory;
std::wstring settingsFilePath;
int settingsFileExisted = 0;
const wchar_t* const DefaultHomePage = VANTREL_HOME_PAGE;

namespace {

int8_t FlagFrom(const std::wstring& text) { return LowerCase(text) == L"false" ? 0 : 1; }

const wchar_t* FlagWord(int8_t flag) { return flag ? L"True" : L"False"; }

// Whether `folder` lies in `parent` (a folder with its final backslash);
// Windows compares paths ignoring case.
bool IsInFolder(const std::wstring& folder, const std::wstring& parent) {
    return !parent.empty() && UpperCase(folder.substr(0, parent.size())) == UpperCase(parent);
}

}  // namespace

std::wstring SettingsDirectoryFor(const std::wstring& programFolder, const std::wstring& programFiles,
                                  const std::wstring& programFilesX86, const std::wstring& appData) {
    // Programs under either Program Files folder may not write beside
    // themselves, so their settings go to the user's roaming folder. Without
    // an application-data folder they stay beside the program rather than
    // land in whatever the current directory happens to be.
    if (appData.empty()) return programFolder;
    if (!IsInFolder(programFolder, programFiles) && !IsInFolder(programFolder, programFilesX86)) return programFolder;
    std::wstring folder = TrimChar(programFolder, L'\\');
    size_t slash = folder.find_last_of(L'\\');
    std::wstring name = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
    return appData + name + L"\\";
}

int ReadSettings() {
    // A start through a short (8.3) path gives the program's path in that
    // form, which would not match the Program Files folders.
    return ReadSettingsIn(SettingsDirectoryFor(LongPathForm(ProgramFolder()), ProgramFilesFolder(),
                                               ProgramFilesX86Folder(), AppDataFolder()));
}

int ReadSettingsIn(const std::wstring& directory) {
    settingsDirectory = directory;
    settingsFilePath = settingsDirectory + L"Vantrel.ini";
    settingsFileExisted = FileSize(settingsFilePath) >= 0 ? 1 : 0;

    IniStruc& s = currentSettings;
    int opened = IniOpen(settingsFilePath);
    if (opened) {
        IniSelectGroup(L"General");
        s.home = IniReadString(L"Home", L"");
    } else {
        s.home = DefaultHomePage;
    }
    // After a failed open the selection fails too, so every key below takes
    // its default.
    IniSelectGroup(L"Settings");
    s.language = IniReadString(L"Language", DefaultLanguageName());
    s.iconTheme = LowerCase(IniReadString(L"Icons", L"Dark")) == L"light" ? 1 : 0;
    s.monitorNumLock = FlagFrom(IniReadString(L"MonitorNumLock", L"True"));
    s.monitorCapsLock = FlagFrom(IniReadString(L"MonitorCapsLock", L"True"));
    s.showStatusOnlyWhenOn = FlagFrom(IniReadString(L"ShowStatusOnlyWhenOn", L"False"));
    s.beep = FlagFrom(IniReadString(L"Beep", L"True"));
    s.update = s.home.empty() ? 0 : FlagFrom(IniReadString(L"CheckForUpdate", L"False"));
    IniClose();
    return !opened && settingsFileExisted == 1 ? 1 : 0;
}

std::wstring LanguageNameForLocale(const std::wstring& localeName) {
    return localeName.compare(0, 2, L"de") == 0 ? L"Deutsch" : L"English";
}

std::wstring DefaultLanguageName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (!GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH)) return L"English";
    return LanguageNameForLocale(name);
}

void CopySettings(const IniStruc& source, IniStruc& destination) { destination = source; }

int SettingsEqual(const IniStruc& first, const IniStruc& second) {
    return first.home == second.home && first.language == second.language && first.iconTheme == second.iconTheme &&
                   first.monitorNumLock == second.monitorNumLock && first.monitorCapsLock == second.monitorCapsLock &&
                   first.showStatusOnlyWhenOn == second.showStatusOnlyWhenOn && first.beep == second.beep &&
                   first.update == second.update
               ? 1
               : 0;
}

std::string SettingsFileText(const IniStruc& settings) {
    std::wstring text = L"[General]\r\n";
    if (!settings.home.empty()) text += L"Home = " + settings.home + L"\r\n";
    text += L"\r\n[Settings]\r\n";
    text += L"Language = " + settings.language + L"\r\n";
    text += std::wstring(L"Icons = ") + (settings.iconTheme ? L"Light" : L"Dark") + L"\r\n";
    text += std::wstring(L"MonitorNumLock = ") + FlagWord(settings.monitorNumLock) + L"\r\n";
    text += std::wstring(L"MonitorCapsLock = ") + FlagWord(settings.monitorCapsLock) + L"\r\n";
    text += std::wstring(L"ShowStatusOnlyWhenOn = ") + FlagWord(settings.showStatusOnlyWhenOn) + L"\r\n";
    text += std::wstring(L"Beep = ") + FlagWord(settings.beep) + L"\r\n";
    text += std::wstring(L"CheckForUpdate = ") + FlagWord(settings.home.empty() ? 0 : settings.update) + L"\r\n";
    // The signature makes the reader take the file as UTF-8, so a language
    // name or home page beyond ASCII reads back as it was written.
    return "\xEF\xBB\xBF" + WideToUtf8(text);
}

void SaveSettings() {
    if (currentSettings.home.empty()) currentSettings.update = 0;
    bool folderThere =
        settingsFileExisted == 1 || FileSize(settingsDirectory) != -1 || CreateFolder(settingsDirectory);
    if (!folderThere || !ReplaceWholeFile(settingsFilePath, SettingsFileText(currentSettings)))
        ShowSettingsWriteError();
}

void ShowSettingsReadError() {
    ShowMessageBox(ProgramTitle, LangString(L"ErrRead", L"General") + L"\n" + settingsFilePath, MB_ICONERROR);
}

void ShowSettingsWriteError() {
    ShowMessageBox(ProgramTitle, LangString(L"ErrWrite", L"General") + L"\n" + settingsFilePath, MB_ICONERROR);
}
