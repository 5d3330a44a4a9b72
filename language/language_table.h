// The program-wide table of texts, addressed by group and key, and the
// built-in English texts.
#pragma once
#include <string>

inline constexpr const wchar_t* StringNotFound = L"##### String not found! #####";

// Creates the table empty (start-up).
void CreateLanguageTable();
// The text of `key` in `group`, names in any case; the fallback text when
// the group or key is missing or the text is empty.
std::wstring LangString(const std::wstring& key, const std::wstring& group);
void ClearLanguageTable();
void AddLanguageGroup(const std::wstring& name);
void StoreLangString(const std::wstring& key, const std::wstring& text);
void LoadBuiltInTexts();
std::wstring DecodeBackslashEscapes(const std::wstring& text);
