// Files and folders: sizes, one-level folder creation, the shell's known
// folders, whole-file reads, folder listings and whole-file replacement.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The size in bytes of the file at `path`, -1 when nothing is there, -2 when
// it is a directory. A backslash at the end of the path is ignored.
long long FileSize(const std::wstring& path);

// Creates the one folder that `path` names, after removing blanks, slashes
// and backslashes from its end; its parent must exist. Non-zero on success.
int CreateFolder(const std::wstring& path);

// A shell folder (CSIDL_PROGRAM_FILES, CSIDL_APPDATA, ...) with its final
// backslash, or the empty text when the system has none.
std::wstring ShellFolder(int csidl);
// The program-files folders (of 64-bit and of 32-bit programs) and the
// user's roaming application-data folder.
std::wstring ProgramFilesFolder();
std::wstring ProgramFilesX86Folder();
std::wstring AppDataFolder();
// The known folder whose GUID `guid` names in braces
// ("{6D809377-6AF0-444B-8957-A3773F02200E}"), without a final backslash;
// the empty text when the text is no GUID or the system knows no such folder.
std::wstring KnownFolder(const std::wstring& guid);

// The long form of an existing path (no 8.3 short names in it), with a final
// backslash when `path` has one; `path` itself when the system gives none.
std::wstring LongPathForm(const std::wstring& path);

// Reads the whole file into `bytes`; false when it cannot be opened for
// reading (missing, a directory, locked, access denied) or read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// The names of the entries that match `pattern` (a folder and a wildcard,
// "C:\\x\\lang\\*.lng"), of every kind, in the order the system lists them;
// none when the folder is missing or cannot be listed.
std::vector<std::wstring> ListFolder(const std::wstring& pattern);

// Replaces the file at `path` with `bytes` in one step: the bytes go to a
// temporary file beside it, are flushed, and the temporary file then takes
// the old one's place. On any failure the old file keeps what it held and
// the result is false. A read-only file is not replaced; a hidden one stays
// hidden. A temporary file left by an earlier run is removed first, whatever
// its attributes; when it cannot be removed, the result is false.
bool ReplaceWholeFile(const std::wstring& path, const std::string& bytes);

// The CreateFileW that ReplaceWholeFile creates its temporary file with;
// tests put in one that refuses what Windows refuses where Wine does not.
// Null puts the system's back.
using CreateFileFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
void SetCreateFileFunction(CreateFileFunction function);
