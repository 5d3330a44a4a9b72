// Language files: INI text whose values are quoted, may hold backslash
// escapes and one "&" before the letter that becomes a mnemonic.
#include "language/language_file.h"

#include <windows.h>

#include "indicator/program.h"
#include "language/language_table.h"
#include "platform/ini_reader.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/text.h"

std::wstring helpFileName;

namespace {

// A file is usable only when it was written for this very version.
constexpr const wchar_t* LanguageFileVersion = L"1.02";

// The quotes are dropped unlooked-at; an "&" survives only where Windows
// would draw a mnemonic under a letter A to Z, elsewhere it would show.
std::wstring LanguageFileText(const std::wstring& value) {
    std::wstring text = value.size() < 3 ? std::wstring() : value.substr(1, value.size() - 2);
    text = DecodeBackslashEscapes(text);
    size_t amp = text.find(L'&');
    if (amp == std::wstring::npos) return text;
    if (text.find(L'&', amp + 1) != std::wstring::npos) {
        std::wstring without;
        for (wchar_t c : text)
            if (c != L'&') without += c;
        return without;
    }
    bool beforeLetter = false;
    if (amp + 1 < text.size()) {
        std::wstring next = UpperCase(std::wstring(1, text[amp + 1]));
        beforeLetter = next[0] >= L'A' && next[0] <= L'Z';
    }
    if (!beforeLetter) text.erase(amp, 1);
    return text;
}

void LoadTable() {
    ClearLanguageTable();
    IniExamineGroups();
    while (IniNextGroup()) {
        AddLanguageGroup(IniGroupName());
        IniExamineKeys();
        while (IniNextKey()) StoreLangString(IniKeyName(), LanguageFileText(IniKeyValue()));
    }
}

}  // namespace

std::wstring LoadLanguage(const std::wstring& name) {
    std::wstring path = ProgramFolder() + L"lang\\" + name + L".lng";
    const wchar_t* failure = nullptr;
    if (!IniOpen(path)) {
        failure = L"Can't open language file '";
    } else {
        IniSelectGroup(L"Version check");
        if (IniReadString(L"Program version", L"") != LanguageFileVersion)
            failure = L"Invalid language file '";
        else
            LoadTable();
    }
    IniClose();
    if (failure) {
        LoadBuiltInTexts();
        ShowMessageBox(ProgramTitle, failure + path + L"'.", MB_ICONWARNING);
    }
    return name == L"Deutsch" ? L"Vantrel_de.htm" : L"Vantrel_en.htm";
}
