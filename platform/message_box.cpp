/*
 * Shows a message box through the test hook when one is set, otherwise through MessageBoxW with no
 * owner window.
 */
#include "platform/message_box.h"

#include <windows.h>

static MessageBoxHook messageBoxHook = nullptr;

int ShowMessageBox(const std::wstring& title, const std::wstring& text, unsigned flags) {
    if (messageBoxHook) return messageBoxHook(title, text, flags);
    return MessageBoxW(nullptr, text.c_str(), title.c_str(), flags);
}

void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook = hook; }
