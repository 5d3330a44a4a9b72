// Placeholder until this module lands.
#include "language/language_file.h"
#include "language/language_table.h"
std::wstring helpFileName;
std::wstring LoadLanguage(const std::wstring&) { LoadBuiltInTexts(); return L"Vantrel_en.htm"; }
