/*
 * Starts the target as a program and, when that fails, hands it to ShellExecuteExW.
 */
#include "platform/open_document.h"

#include <windows.h>
#include <shellapi.h>

int OpenDocument(const std::wstring& target) {
    // As a program first: a help page or URL makes CreateProcessW fail, and
    // then the shell's default verb opens it.
    std::wstring commandLine = !target.empty() && target[0] == L'"' ? target : L"\"" + target + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    // The quotes make a path with blanks one program name, and the buffer is writable as
    // CreateProcessW requires. Nothing waits for the process, so both handles are closed at once.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 1;
    }

    // The shell runs in the target's folder, the text up to and including the last backslash:
    // "C:\Help\a.chm" gives "C:\Help\". With no backslash, or only one at the start, the folder is
    // left unset.
    std::wstring directory;
    size_t slash = target.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0) directory = target.substr(0, slash + 1);
    SHELLEXECUTEINFOW execute = {sizeof(execute)};
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;  // 0x540
    execute.lpFile = target.c_str();
    execute.lpParameters = L"";
    execute.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute)) return 0;
    // SEE_MASK_NOCLOSEPROCESS can hand back a process handle; nothing waits on it, so it is
    // closed.
    if (execute.hProcess) CloseHandle(execute.hProcess);
    return 1;
}
