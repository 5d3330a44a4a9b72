/*
 * Wraps the Win32 case mapping and code-page conversions for std::wstring and std::string. All
 * four conversions share two helpers that size the result with a first call and fill it with a
 * second. An empty input returns an empty string without calling Windows.
 */
#include "platform/text.h"

#include <windows.h>

std::wstring UpperCase(const std::wstring& text) {
    std::wstring result = text;
    if (!result.empty()) CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
    return result;
}

std::wstring LowerCase(const std::wstring& text) {
    std::wstring result = text;
    if (!result.empty()) CharLowerBuffW(result.data(), static_cast<DWORD>(result.size()));
    return result;
}

static std::wstring ToWide(UINT codePage, const std::string& bytes) {
    if (bytes.empty()) return {};
    // The length is passed explicitly, so no terminator is needed and embedded nulls are converted
    // too; a failing conversion returns 0 and leaves the result empty.
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), result.data(), n);
    return result;
}

static std::string FromWide(UINT codePage, const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(n), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
    return result;
}

std::wstring Utf8ToWide(const std::string& bytes) { return ToWide(CP_UTF8, bytes); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }
std::wstring AnsiToWide(const std::string& bytes) { return ToWide(CP_ACP, bytes); }
std::string WideToAnsi(const std::wstring& text) { return FromWide(CP_ACP, text); }

std::wstring TrimChar(const std::wstring& text, wchar_t c) {
    size_t first = text.find_first_not_of(c);
    // An empty text, or one made only of c, gives npos and an empty result; e.g.
    // TrimChar(L"--ab-", L'-') keeps positions 2 to 3, L"ab".
    if (first == std::wstring::npos) return {};
    size_t last = text.find_last_not_of(c);
    return text.substr(first, last - first + 1);
}
