// PNG data of the tray menu's images, embedded by the build from
// resources/menu/*.png.
#pragma once

extern const unsigned char HelpImageData[];
extern const unsigned long long HelpImageDataSize;
extern const unsigned char SettingsImageData[];
extern const unsigned long long SettingsImageDataSize;
extern const unsigned char QuitImageData[];
extern const unsigned long long QuitImageDataSize;
