#include "platform/system_libraries.h"

#include <windows.h>
#include <delayimp.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

// The delay-load descriptors of the libraries that CMakeLists.txt binds on
// first call (cmake/delay_import.cmake names them). GNU ld leaves the image's
// delay-import directory empty, so they are found by their symbols.
extern "C" const ImgDelayDescr __DELAY_IMPORT_DESCRIPTOR_libwininet_delayed_a;
extern "C" const ImgDelayDescr __DELAY_IMPORT_DESCRIPTOR_libws2_32_delayed_a;
extern "C" const ImgDelayDescr __DELAY_IMPORT_DESCRIPTOR_libcrypt32_delayed_a;
extern "C" const ImgDelayDescr __DELAY_IMPORT_DESCRIPTOR_libbcrypt_delayed_a;

namespace {

std::vector<std::pair<std::string, std::wstring>> replacements;

std::wstring FileNameFor(const char* name) {
    for (const auto& [replaced, replacement] : replacements)
        if (_stricmp(replaced.c_str(), name) == 0) return replacement;
    return Utf8ToWide(name);
}

HMODULE LoadFromSystemFolder(const std::wstring& file) {
    HMODULE library = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows before 8 knows the flag only with its 2011 loader update.
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
        wchar_t folder[MAX_PATH];
        UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            library = LoadLibraryExW((std::wstring(folder, length) + L"\\" + file).c_str(), nullptr,
                                     LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return library;
}

const ImgDelayDescr* const delayedLibraries[] = {
    &__DELAY_IMPORT_DESCRIPTOR_libwininet_delayed_a, &__DELAY_IMPORT_DESCRIPTOR_libws2_32_delayed_a,
    &__DELAY_IMPORT_DESCRIPTOR_libcrypt32_delayed_a, &__DELAY_IMPORT_DESCRIPTOR_libbcrypt_delayed_a};

// Every entry point that the program takes from `name` through the
// delay-load helper is found in `library`.
bool HasEveryDelayedImport(const char* name, HMODULE library) {
    const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    for (const ImgDelayDescr* descriptor : delayedLibraries) {
        // A 64-bit image's descriptors hold addresses relative to its base.
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->rvaDLLName), name) != 0) continue;
        for (const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->rvaINT);
             thunk->u1.AddressOfData != 0; ++thunk) {
            const char* entry =
                IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)
                    ? MAKEINTRESOURCEA(IMAGE_ORDINAL(thunk->u1.Ordinal))
                    : reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData)->Name;
            if (!GetProcAddress(library, entry)) return false;
        }
    }
    return true;
}

}  // namespace

bool LoadSystemLibrary(const char* name) {
    HMODULE library = LoadFromSystemFolder(FileNameFor(name));
    return library && HasEveryDelayedImport(name, library);
}

void SetSystemLibraryReplacement(const char* name, const wchar_t* replacement) {
    for (auto it = replacements.begin(); it != replacements.end(); ++it) {
        if (_stricmp(it->first.c_str(), name) == 0) {
            replacements.erase(it);
            break;
        }
    }
    if (replacement) replacements.emplace_back(name, replacement);
}
