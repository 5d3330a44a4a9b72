// The reader of INI text files (the settings file and the language files).
//
// The whole file is read at IniOpen: UTF-8 after the signature EF BB BF,
// otherwise the ANSI code page up to the first zero byte. Lines end at any
// run of CR and LF; ";" starts a comment line, "[" a group header, anything
// else a key line "name = value". Names match ignoring the case of A to Z;
// selection finds the first group or key of a name, enumeration visits all.
// One file is open at a time; the reader never writes.
#pragma once
#include <string>

// Non-zero when the file opened (an empty one too), 0 when it cannot be
// read; after a failure the reader acts as if an empty file were open.
int IniOpen(const std::wstring& path);
void IniClose();

// 1 and the first group of that name becomes current; 0 and the
// failed-selection flag is set, so reads give their defaults.
int IniSelectGroup(const std::wstring& name);
// The first value of `key` in the current group, blanks at both ends
// dropped; `defaultValue` only when the key is absent, the last selection
// failed or nothing is open.
std::wstring IniReadString(const std::wstring& key, const std::wstring& defaultValue);

// Group enumeration in file order: IniExamineGroups, then IniNextGroup
// until it returns 0.
int IniExamineGroups();
int IniNextGroup();
std::wstring IniGroupName();

// Key enumeration of the current group in file order.
int IniExamineKeys();
int IniNextKey();
std::wstring IniKeyName();
std::wstring IniKeyValue();
