// The program-wide table of texts, addressed by group and key, and the
// built-in English texts.
#pragma once
#include <string>

inline constexpr const wchar_t* StringNotFound = L"##### String not found! #####";

// The built-in English texts: zero-terminated pairs of name and value;
// "_GROUP_" begins a group named by its value, "_END_" ends the block.
extern const wchar_t BuiltInTexts[];

// Creates the table empty (start-up).
void CreateLanguageTable();
// The text of `key` in `group`, names in any case; the fallback text when
// the group or key is missing or the text is empty.
std::wstring LangString(const std::wstring& key, const std::wstring& group);
// Removes every group; afterwards there is no current group.
void ClearLanguageTable();
// Adds the group, or empties it when it exists; it becomes the current group.
void AddLanguageGroup(const std::wstring& name);
// Stores the text under `key` in the current group, replacing an earlier one.
void StoreLangString(const std::wstring& key, const std::wstring& text);
// Replaces the whole table with the built-in English texts.
void LoadBuiltInTexts();
// Decodes \" \\ \a \b \f \n \r \t \v; any other backslash stays.
std::wstring DecodeBackslashEscapes(const std::wstring& text);
