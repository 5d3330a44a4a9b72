// The event loop, its dispatch and the tray pop-up menu.
#pragma once

extern int menuAllowed;

[[noreturn]] void RunEventLoop();
// One turn of the loop's dispatch for the event that the last wait returned.
void DispatchEvent(int kind);
void MakeMenuImages();
void CreateTrayMenu();
void ShowTrayMenu();
void HelpItem();
void QuitItem();
