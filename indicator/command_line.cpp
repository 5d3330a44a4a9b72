// Placeholder until this module lands.
#include "indicator/command_line.h"
int openSettingsAtStart = 0;
HWND runningInstanceWindow = nullptr;
void HandleCommandLine() {}
void ShowInstanceBalloon(HINSTANCE, const std::wstring&, const std::wstring&, int) {}
void ShowTrayBalloon(HWND, const std::wstring&, const std::wstring&, int) {}
