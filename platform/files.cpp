// Files and folders over the Win32 file API and the shell's folder queries.
#include "platform/files.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

long long FileSize(const std::wstring& path) {
    std::wstring name = path;
    // "C:\" keeps its backslash: "C:" alone would name the drive's current folder.
    if (!name.empty() && name.back() == L'\\' && !(name.size() == 3 && name[1] == L':')) name.pop_back();
    // The attributes come from the folder entry, so a file that another
    // process holds open without sharing still has its size.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (name.empty() || !GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int CreateFolder(const std::wstring& path) {
    std::wstring name = path;
    while (!name.empty() && (name.back() == L' ' || name.back() == L'/' || name.back() == L'\\')) name.pop_back();
    if (name.empty()) return 0;
    return CreateDirectoryW(name.c_str(), nullptr) ? 1 : 0;
}

std::wstring ShellFolder(int csidl) {
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &list)) || !list) return {};
    wchar_t path[MAX_PATH + 1] = {};
    BOOL found = SHGetPathFromIDListW(list, path);
    CoTaskMemFree(list);
    std::wstring folder = found ? path : L"";
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring ProgramFilesFolder() { return ShellFolder(CSIDL_PROGRAM_FILES); }
std::wstring ProgramFilesX86Folder() { return ShellFolder(CSIDL_PROGRAM_FILESX86); }
std::wstring AppDataFolder() { return ShellFolder(CSIDL_APPDATA); }

std::wstring KnownFolder(const std::wstring& guid) {
    // IIDFromString takes the braced form only, where CLSIDFromString would
    // also look the text up as a program name.
    GUID id;
    if (guid.empty() || guid.front() != L'{' || FAILED(IIDFromString(guid.c_str(), &id))) return {};
    // The folder is only named here, not used: no need to check that it is
    // there, which could reach out to a redirected network folder.
    PWSTR path = nullptr;
    HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::wstring folder = SUCCEEDED(result) && path ? path : L"";
    CoTaskMemFree(path);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

std::wstring LongPathForm(const std::wstring& path) {
    DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::wstring longForm(size, L'\0');
    DWORD n = GetLongPathNameW(path.c_str(), longForm.data(), size);
    if (n == 0 || n >= size) return path;
    longForm.resize(n);
    if (!path.empty() && path.back() == L'\\' && (longForm.empty() || longForm.back() != L'\\')) longForm += L'\\';
    return longForm;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    char chunk[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0) break;
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    if (!ok) bytes.clear();
    return ok;
}

std::vector<std::wstring> ListFolder(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

namespace {

CreateFileFunction createFile = CreateFileW;

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(file, bytes.data() + done, part, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// Removes the file whatever its attributes; true when no file is there
// afterwards. A folder of that name is left alone. False when the file stays
// (another program holds it open).
bool RemoveFileEvenReadOnly(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str())) return true;
    // Put back what it had, so that a file that another program holds keeps
    // its attributes.
    SetFileAttributesW(path.c_str(), attributes);
    return false;
}

}  // namespace

bool ReplaceWholeFile(const std::wstring& path, const std::string& bytes) {
    DWORD old = GetFileAttributesW(path.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return false;
    DWORD kept = old == INVALID_FILE_ATTRIBUTES ? 0 : old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    // The new text is complete and on the disk before the old file goes, so
    // a full disk or a crash halfway leaves the old settings in place. The
    // move takes the temporary file's attributes, hence hidden stays hidden.
    std::wstring temporary = path + L".tmp";
    // One left by a crash would fail every later save: Windows creates no
    // file anew over a read-only one, nor over a hidden one without the
    // hidden attribute, nor over one that is held open.
    if (!RemoveFileEvenReadOnly(temporary)) return false;
    HANDLE file = createFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) RemoveFileEvenReadOnly(temporary);
    return ok;
}

void SetCreateFileFunction(CreateFileFunction function) { createFile = function ? function : CreateFileW; }
