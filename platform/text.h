// Text helpers: the system's case mapping and the encodings the program
// reads and writes. Texts are UTF-16 (std::wstring) everywhere.
#pragma once
#include <string>

// CharUpperW / CharLowerW on the whole text.
std::wstring UpperCase(const std::wstring& text);
std::wstring LowerCase(const std::wstring& text);

std::wstring Utf8ToWide(const std::string& bytes);
std::string WideToUtf8(const std::wstring& text);
// The system's ANSI code page (CP_ACP).
std::wstring AnsiToWide(const std::string& bytes);
std::string WideToAnsi(const std::wstring& text);

// Removes every repetition of `c` at the beginning and at the end.
std::wstring TrimChar(const std::wstring& text, wchar_t c);
