// Language files: lang\<name>.lng beside the program.
#pragma once
#include <string>

// The help page that belongs to the current language ("Vantrel_en.htm").
extern std::wstring helpFileName;

// Fills the language table from the file, or from the built-in English
// texts with a warning; returns the help page's file name.
std::wstring LoadLanguage(const std::wstring& name);
