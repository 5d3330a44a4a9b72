// The modules loaded in this process, in lower case: what the benchmarks
// use to tell which libraries a step loaded.
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include <cwctype>
#include <set>
#include <string>

inline std::set<std::wstring> Modules() {
    std::set<std::wstring> names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return names;
    MODULEENTRY32W module = {sizeof(module)};
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
        std::wstring name = module.szModule;
        for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
        names.insert(name);
    }
    CloseHandle(snapshot);
    return names;
}
