// Placeholder until this module lands.
#include "language/language_table.h"
void CreateLanguageTable() {}
std::wstring LangString(const std::wstring&, const std::wstring&) { return StringNotFound; }
void ClearLanguageTable() {}
void AddLanguageGroup(const std::wstring&) {}
void StoreLangString(const std::wstring&, const std::wstring&) {}
void LoadBuiltInTexts() {}
std::wstring DecodeBackslashEscapes(const std::wstring& text) { return text; }
