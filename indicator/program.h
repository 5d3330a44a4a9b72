// Names and numbers that the whole program shares: its title and version,
// and the small numbers by which it addresses its windows, controls, menu
// items, tray icons, timers and custom events.
#pragma once

inline constexpr const wchar_t* ProgramTitle = L"Vantrel 1.02 (x64)";
inline constexpr const wchar_t* ProgramVersion = L"1.02";
// The owner line of the About window and of the usage message.
inline constexpr const wchar_t* OwnerLine = L"\u00A9 2026 Vantrel team";

// Windows.
inline constexpr int SettingsWindow = 0;
inline constexpr int AboutWindow = 1;
inline constexpr int BalloonWindow = 2;

// Tray icons.
inline constexpr int NumLockTrayIcon = 0;
inline constexpr int CapsLockTrayIcon = 1;
inline constexpr int BalloonTrayIcon = 2;

// Timers, both on the settings window.
inline constexpr int KeyPollTimer = 0;
inline constexpr int UpdateRetryTimer = 1;
inline constexpr int KeyPollInterval = 5000;
inline constexpr int UpdateRetryInterval = 10000;

// Tray menu items and keyboard shortcuts (both arrive as menu events).
// <commctrl.h> declares a function MenuHelp: files that include this header
// leave commctrl.h to platform/.
inline constexpr int ShortcutAboutReturn = 0;
inline constexpr int MenuAbout = 1;
inline constexpr int MenuHelp = 2;
inline constexpr int MenuSettings = 3;
inline constexpr int MenuQuit = 4;
inline constexpr int ShortcutSettingsReturn = 5;
inline constexpr int ShortcutSettingsEscape = 6;

// Settings-window controls; the About window's OK button is control 0.
inline constexpr int AboutOkButton = 0;
inline constexpr int TitleText = 1;
inline constexpr int LanguageText = 2;
inline constexpr int LanguageCombo = 3;
inline constexpr int IconsText = 4;
inline constexpr int IconsCombo = 5;
inline constexpr int NumLockCheckBox = 6;
inline constexpr int CapsLockCheckBox = 7;
inline constexpr int ShowStatusCheckBox = 8;
inline constexpr int BeepCheckBox = 9;
inline constexpr int CheckUpdateCheckBox = 10;
inline constexpr int OkButton = 11;
inline constexpr int CancelButton = 12;

// Menu images.
inline constexpr int HelpImage = 0;
inline constexpr int SettingsImage = 1;
inline constexpr int QuitImage = 2;

// Custom events posted by the keyboard hook.
inline constexpr int NumLockChangedEvent = 0x10000;
inline constexpr int CapsLockChangedEvent = 0x10001;
