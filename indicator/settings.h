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
extern std::wstring settingsDirectory;
extern std::wstring settingsFilePath;
extern int settingsFileExisted;
extern const wchar_t* const DefaultHomePage;

// 1 when the settings file exists but cannot be opened, else 0.
int ReadSettings();
std::wstring DefaultLanguageName();
void CopySettings(const IniStruc& source, IniStruc& destination);
int SettingsEqual(const IniStruc& first, const IniStruc& second);
void SaveSettings();
// The settings-read error ("ErrRead", a line feed, the file's path).
void ShowSettingsReadError();
