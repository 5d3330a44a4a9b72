// Placeholder until this module lands.
#include "indicator/settings.h"
IniStruc currentSettings;
IniStruc settingsBefore;
std::wstring settingsDirectory;
std::wstring settingsFilePath;
int settingsFileExisted = 0;
const wchar_t* const DefaultHomePage = VANTREL_HOME_PAGE;
int ReadSettings() { currentSettings.home = DefaultHomePage; currentSettings.language = DefaultLanguageName(); return 0; }
std::wstring DefaultLanguageName() { return L"English"; }
void CopySettings(const IniStruc& source, IniStruc& destination) { destination = source; }
int SettingsEqual(const IniStruc&, const IniStruc&) { return 1; }
void SaveSettings() {}
void ShowSettingsReadError() {}
