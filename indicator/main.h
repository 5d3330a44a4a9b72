// Start-up and every way out of the program.
#pragma once
#include <windows.h>

using LoadIconWithScaleDownFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);

extern HINSTANCE moduleInstance;
extern LoadIconWithScaleDownFunction loadIconWithScaleDown;

[[noreturn]] void Main();
[[noreturn]] void ProgramEnd();
