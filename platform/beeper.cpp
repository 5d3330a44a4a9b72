// Placeholder until this module lands.
#include "platform/beeper.h"
void BeeperStart() {}
void BeeperEnd() {}
void PlayBeep(DWORD frequency, DWORD duration) { Beep(frequency, duration); }
