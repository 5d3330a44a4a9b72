// The settings record and the settings file Vantrel.ini.
#pragma once
#include <cstdint>
#include <string>

struct IniStruc {
    std::wstring home;
    std::wstring language;
    int8_t iconTheme = 0;
    int8_t monitorNumLock = 1;
    int8_t monitorCapsLock = 1;
    int8_t showStatusOnlyWhenOn = 0;
    int8_t beep = 1;
    int8_t update = 0;
};

extern IniStruc currentSettings;
extern IniStruc settingsBefore;
// The folder of the settings file with its final backslash, and the file.
extern std::wstring settingsDirectory;
extern std::wstring settingsFilePath;
// 1 when a file stood at settingsFilePath at start-up.
extern int settingsFileExisted;
extern const wchar_t* const DefaultHomePage;

// 1 when the settings file exists but cannot be opened, else 0.
int ReadSettings();
// ReadSettings with the settings folder given (ending in a backslash).
int ReadSettingsIn(const std::wstring& directory);
// The settings folder of a program in `programFolder` (in its long form):
// the program folder, or, under either program-files folder, a folder of the
// same name in the roaming application data.
std::wstring SettingsDirectoryFor(const std::wstring& programFolder, const std::wstring& programFiles,
                                  const std::wstring& programFilesX86, const std::wstring& appData);

// "Deutsch" for a German user locale, else "English".
std::wstring DefaultLanguageName();
std::wstring LanguageNameForLocale(const std::wstring& localeName);

void CopySettings(const IniStruc& source, IniStruc& destination);
int SettingsEqual(const IniStruc& first, const IniStruc& second);
// Writes currentSettings to settingsFilePath; shows the write error when the
// file cannot be written, and then leaves the old file as it was.
void SaveSettings();
// The lines that SaveSettings writes, as UTF-8 bytes.
std::string SettingsFileText(const IniStruc& settings);

// The settings-read error ("ErrRead", a line feed, the file's path).
void ShowSettingsReadError();
// The settings-write error ("ErrWrite", a line feed, the file's path).
void ShowSettingsWriteError();
