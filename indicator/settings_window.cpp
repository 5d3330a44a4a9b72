// The settings window (window 0). Start-up opens the window itself; this
// file makes its controls once, fills them from currentSettings, shows and
// hides it, and applies what the user confirmed with OK.
#include "indicator/settings_window.h"

#include <windows.h>

#include <vector>

#include "indicator/event_loop.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "indicator/tray_indicator.h"
#include "language/language_file.h"
#include "language/language_table.h"
#include "platform/beeper.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/images.h"
#include "platform/menus.h"
#include "platform/platform.h"
#include "platform/windows.h"

namespace {

// UIS_CLEAR of UISF_HIDEFOCUS | UISF_HIDEACCEL: a window shown from the tray
// menu would otherwise hide its focus rectangle and underlines until the
// first key press.
constexpr WPARAM ShowFocusCues = MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL);

std::wstring SettingsText(const wchar_t* key) { return LangString(key, L"Settings"); }

}  // namespace

std::wstring LanguageNameOfFile(const std::wstring& fileName) {
    size_t dot = fileName.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0 || dot + 1 == fileName.size()) return fileName;
    if (fileName.find(L' ', dot + 1) != std::wstring::npos) return fileName;
    return fileName.substr(0, dot);
}

void FillLanguageList(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const std::wstring& entry : ListFolder(folder + L"*.lng")) names.push_back(LanguageNameOfFile(entry));
    for (const std::wstring& name : names) {
        int image = LoadImageFile(folder + name + L".png");
        ComboAddItem(LanguageCombo, name, image ? ImageBitmap(image) : nullptr);
    }
}

void CreateSettingsWindow() {
    const bool haveHomePage = !currentSettings.home.empty();

    CreateTextControl(TitleText, 20, 5, 75, 20, LangString(L"Settings", L"MenuSysTray"));
    if (HFONT font = MakeFont(L"Segoe UI", 9, FW_BOLD, PROOF_QUALITY)) SetControlFont(TitleText, font);

    CreateTextControl(LanguageText, 20, 38, 60, 25, SettingsText(L"Language"));
    CreateImageCombo(LanguageCombo, 90, 35, 100, 25);
    FillLanguageList(ProgramFolder() + L"lang\\");

    // Both themes' Num Lock on-icons, whatever theme is in use.
    CreateTextControl(IconsText, 20, 68, 60, 25, SettingsText(L"Icons"));
    CreateImageCombo(IconsCombo, 90, 65, 100, 25);
    ComboAddItem(IconsCombo, SettingsText(L"Dark"));
    ComboSetItemImage(IconsCombo, 0, nullptr, LoadIconW(moduleInstance, L"ADark_Num_on"));
    ComboAddItem(IconsCombo, SettingsText(L"Light"));
    ComboSetItemImage(IconsCombo, 1, nullptr, LoadIconW(moduleInstance, L"Light_Num_on"));

    CreateCheckBox(NumLockCheckBox, 20, 95, 140, 20, SettingsText(L"NumLock"));
    CreateCheckBox(CapsLockCheckBox, 20, 120, 140, 20, SettingsText(L"CapsLock"));
    CreateCheckBox(ShowStatusCheckBox, 20, 145, 210, 20, SettingsText(L"ShowStatus"));
    CreateCheckBox(BeepCheckBox, 20, 170, 180, 20, SettingsText(L"Beep"));
    // Without a home page there is nothing to check; its band stays empty.
    if (haveHomePage) CreateCheckBox(CheckUpdateCheckBox, 20, 195, 230, 20, SettingsText(L"CheckUpdate"));

    CreateButton(OkButton, 16, 240, 80, 25, SettingsText(L"OK"), true);
    CreateButton(CancelButton, 184, 240, 80, 25, SettingsText(L"Cancel"), false);

    FocusControl(LanguageCombo);
    // The window is no dialog box, so Return and Escape come as shortcuts.
    AddShortcut(SettingsWindow, VK_RETURN, ShortcutSettingsReturn);
    AddShortcut(SettingsWindow, VK_ESCAPE, ShortcutSettingsEscape);
}

void FillSettingsWindow() {
    // A stored language without an item keeps whatever the list showed last.
    ComboSelectText(LanguageCombo, currentSettings.language);
    ComboSelect(IconsCombo, currentSettings.iconTheme);
    SetCheckState(NumLockCheckBox, currentSettings.monitorNumLock);
    SetCheckState(CapsLockCheckBox, currentSettings.monitorCapsLock);
    SetCheckState(ShowStatusCheckBox, currentSettings.showStatusOnlyWhenOn);
    SetCheckState(BeepCheckBox, currentSettings.beep);
    if (!currentSettings.home.empty()) SetCheckState(CheckUpdateCheckBox, currentSettings.update);
}

void ShowSettingsWindow() {
    FocusControl(LanguageCombo);
    menuAllowed = 0;
    ShowWindowNormal(SettingsWindow);
    SendMessageW(WindowHandle(SettingsWindow), WM_UPDATEUISTATE, ShowFocusCues, 0);
}

void HideSettingsWindow() {
    HideWindow(SettingsWindow);
    menuAllowed = 1;
}

void KeepOneKeyMonitored(int clickedBox) {
    const int otherBox = clickedBox == NumLockCheckBox ? CapsLockCheckBox : NumLockCheckBox;
    if (CheckState(clickedBox) == 1 || CheckState(otherBox) == 1) return;
    // The toolkit raises no event for the program's own change.
    SetCheckState(clickedBox, 1);
    PlayBeep(2000, 300);
}

void ApplySettingsWindow() {
    CopySettings(currentSettings, settingsBefore);
    currentSettings.language = ComboSelectedText(LanguageCombo);
    currentSettings.iconTheme = static_cast<int8_t>(ComboSelected(IconsCombo));
    currentSettings.monitorNumLock = static_cast<int8_t>(CheckState(NumLockCheckBox));
    currentSettings.monitorCapsLock = static_cast<int8_t>(CheckState(CapsLockCheckBox));
    currentSettings.showStatusOnlyWhenOn = static_cast<int8_t>(CheckState(ShowStatusCheckBox));
    currentSettings.beep = static_cast<int8_t>(CheckState(BeepCheckBox));
    if (!currentSettings.home.empty())
        currentSettings.update = static_cast<int8_t>(CheckState(CheckUpdateCheckBox));
    HideWindow(SettingsWindow);
    menuAllowed = 1;

    if (SettingsEqual(settingsBefore, currentSettings) == 1) return;
    // Case counts here: "english" picked as "English" is a change.
    if (currentSettings.language != settingsBefore.language) {
        helpFileName = LoadLanguage(currentSettings.language);
        RelabelTexts();
    }
    if (currentSettings.iconTheme != settingsBefore.iconTheme) LoadThemeIcons();
    ApplyIconSettings();
    SaveSettings();
}

void RelabelTexts() {
    // The menu items keep their bitmaps, the theme items their images and
    // the selection; sizes and positions stay as they are.
    MenuSetItemText(0, MenuAbout, LangString(L"About", L"MenuSysTray"));
    MenuSetItemText(0, MenuHelp, LangString(L"Help", L"MenuSysTray"));
    MenuSetItemText(0, MenuSettings, LangString(L"Settings", L"MenuSysTray"));
    MenuSetItemText(0, MenuQuit, LangString(L"Quit", L"MenuSysTray"));
    SetControlText(TitleText, LangString(L"Settings", L"MenuSysTray"));
    SetControlText(LanguageText, SettingsText(L"Language"));
    SetControlText(IconsText, SettingsText(L"Icons"));
    ComboSetItemText(IconsCombo, 0, SettingsText(L"Dark"));
    ComboSetItemText(IconsCombo, 1, SettingsText(L"Light"));
    SetControlText(NumLockCheckBox, SettingsText(L"NumLock"));
    SetControlText(CapsLockCheckBox, SettingsText(L"CapsLock"));
    SetControlText(ShowStatusCheckBox, SettingsText(L"ShowStatus"));
    SetControlText(BeepCheckBox, SettingsText(L"Beep"));
    SetControlText(CheckUpdateCheckBox, SettingsText(L"CheckUpdate"));
    SetControlText(OkButton, SettingsText(L"OK"));
    SetControlText(CancelButton, SettingsText(L"Cancel"));
}
