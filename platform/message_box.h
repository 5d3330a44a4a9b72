// Message boxes owned by no window; they return the button chosen.
#pragma once
#include <string>

int ShowMessageBox(const std::wstring& title, const std::wstring& text, unsigned flags);

// Tests replace the box by a function that records it and answers.
using MessageBoxHook = int (*)(const std::wstring& title, const std::wstring& text, unsigned flags);
void SetMessageBoxHook(MessageBoxHook hook);
