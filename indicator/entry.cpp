// The Windows GUI entry point; none of its arguments is used.
#include <windows.h>

#include "indicator/main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { Main(); }
