/*
 * Shows the Num Lock and Caps Lock states as two tray icons, each with a themed image and a
 * tooltip from the language table, and beeps when a key changes. LoadThemeIcons fills the four
 * shared icons from the current theme. The Show functions pick the on or off icon from the key's
 * state variable, and the Refresh functions also beep. ApplyIconSettings brings both icons in line
 * after the settings change.
 */
#include "indicator/tray_indicator.h"

#include <string>

#include "indicator/keyboard_hook.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "language/language_table.h"
#include "platform/beeper.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"

// Shared icons of the module: never destroyed, so replacing them releases
// nothing.
HICON iconNumOn = nullptr;
HICON iconNumOff = nullptr;
HICON iconCapsOn = nullptr;
HICON iconCapsOff = nullptr;

namespace {

struct KeyIcon {
    int trayIcon;
    HICON onIcon, offIcon;
    const wchar_t* onToolTip;
    const wchar_t* offToolTip;
};

// The image goes before the tooltip; an unchanged state still makes both
// calls, so a new language shows the next time the key's icon is shown.
void ShowKeyIcon(bool monitored, int state, const KeyIcon& key) {
    // An unmonitored key is left as it is here; ApplyIconSettings is what removes its icon.
    if (!monitored) return;
    // With "show only when on", an off key has no icon at all rather than an off icon.
    if (state == 0 && currentSettings.showStatusOnlyWhenOn != 0) {
        TrayRemoveIcon(key.trayIcon);
        return;
    }
    HICON icon = state ? key.onIcon : key.offIcon;
    // The first time, the icon is added with the settings window as its window; after that only
    // its image is replaced.
    if (TrayHasIcon(key.trayIcon))
        TraySetIcon(key.trayIcon, icon);
    else
        TrayAddIcon(key.trayIcon, WindowHandle(SettingsWindow), icon);
    TraySetToolTip(key.trayIcon, LangString(state ? key.onToolTip : key.offToolTip, L"ToolTips"));
}

void ChangeBeep(bool monitored, int state) {
    // 2000 Hz when the key turns on and 1500 Hz when it turns off, 300 ms each.
    if (monitored && currentSettings.beep != 0) PlayBeep(state ? 2000 : 1500, 300);
}

bool NumLockMonitored() { return currentSettings.monitorNumLock != 0; }
bool CapsLockMonitored() { return currentSettings.monitorCapsLock != 0; }

}  // namespace

void LoadThemeIcons() {
    // Theme 0 selects the dark images, and any other value the light ones.
    bool dark = currentSettings.iconTheme == 0;
    iconNumOn = LoadIconW(moduleInstance, dark ? L"ADark_Num_on" : L"Light_Num_on");
    iconNumOff = LoadIconW(moduleInstance, dark ? L"Dark_Num_off" : L"Light_Num_off");
    iconCapsOn = LoadIconW(moduleInstance, dark ? L"Dark_Caps_on" : L"Light_Caps_on");
    iconCapsOff = LoadIconW(moduleInstance, dark ? L"Dark_Caps_off" : L"Light_Caps_off");
}

void ShowNumLockIcon() {
    ShowKeyIcon(NumLockMonitored(), numLockState,
                {NumLockTrayIcon, iconNumOn, iconNumOff, L"NumLockOn", L"NumLockOff"});
}

void ShowCapsLockIcon() {
    ShowKeyIcon(CapsLockMonitored(), capsLockState,
                {CapsLockTrayIcon, iconCapsOn, iconCapsOff, L"CapsLockOn", L"CapsLockOff"});
}

int RefreshNumLockIcon() {
    ShowNumLockIcon();
    ChangeBeep(NumLockMonitored(), numLockState);
    return 0;
}

int RefreshCapsLockIcon() {
    ShowCapsLockIcon();
    ChangeBeep(CapsLockMonitored(), capsLockState);
    return 0;
}

void ApplyIconSettings() {
    // This is needed because ShowKeyIcon does nothing for an unmonitored key and would leave its
    // old icon in the tray.
    if (TrayHasIcon(NumLockTrayIcon) && !NumLockMonitored()) TrayRemoveIcon(NumLockTrayIcon);
    if (TrayHasIcon(CapsLockTrayIcon) && !CapsLockMonitored()) TrayRemoveIcon(CapsLockTrayIcon);
    ShowNumLockIcon();
    ShowCapsLockIcon();
}
