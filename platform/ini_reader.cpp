// The INI reader: the file's headers and keys in file order, and the cursors
// of the current group and key.
#include "platform/ini_reader.h"

#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace {

// Comments are passed over by every read, so they are not kept.
struct IniEntry {
    // True for a [group] line; its name is the text inside the brackets and its value is empty.
    bool header;
    std::wstring name;
    // Empty for a key line without '='.
    std::wstring value;
};

std::vector<IniEntry> entries;
// Set by IniOpen even when the read fails, so the reader then acts as an open empty file.
bool fileOpen = false;
// Set by a failed IniSelectGroup; reads and key enumeration give defaults and 0 until a selection
// succeeds, IniExamineGroups runs or the file closes.
bool selectionFailed = false;
// Indexes into `entries`; -1 is the top of the file, before every entry.
int currentGroup = -1;
// The entry IniNextKey last returned, or the header or top it starts from; keyCurrent tells
// whether IniKeyName and IniKeyValue may read it.
int keyCursor = -1;
bool keyCurrent = false;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }

std::wstring TrimBlanks(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Ignores case for A to Z only; any other letters must match exactly.
bool NamesMatch(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y) return false;
    }
    return true;
}

// Only the UTF-8 signature is recognised, and it is dropped before conversion; without it the
// bytes are taken as the ANSI code page.
std::wstring DecodeFile(const std::string& bytes) {
    bool utf8 = bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
                static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF;
    std::string text = utf8 ? bytes.substr(3) : bytes;
    // A zero byte ends the text in either encoding.
    size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return utf8 ? Utf8ToWide(text) : AnsiToWide(text);
}

void Parse(const std::wstring& text) {
    size_t i = 0, n = text.size();
    // Each pass skips blanks and line ends, so empty lines vanish and the line taken never starts
    // with a blank and is never empty, which makes line[0] valid.
    while (i < n) {
        while (i < n && (IsBlank(text[i]) || IsLineEnd(text[i]))) ++i;
        if (i == n) break;
        size_t end = i;
        while (end < n && !IsLineEnd(text[end])) ++end;
        std::wstring line = text.substr(i, end - i);
        i = end;
        // A comment must start the line after its blanks; a ';' later in a key line stays part of
        // the value.
        if (line[0] == L';') continue;
        if (line[0] == L'[') {
            // The name is the untrimmed text between '[' and the first ']', and anything after ']'
            // is ignored; with no ']' the rest of the line is the name, so "[Main" gives "Main".
            size_t close = line.find(L']');
            entries.push_back({true, line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1), {}});
            continue;
        }
        // The first '=' splits the line and both sides are trimmed: "Size = 12 " gives name "Size"
        // and value "12", and a value may itself contain '='.
        size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            entries.push_back({false, TrimBlanks(line), {}});
        else
            entries.push_back({false, TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))});
    }
}

int EntryCount() { return static_cast<int>(entries.size()); }

}  // namespace

int IniOpen(const std::wstring& path) {
    // Closing first means only one file's entries are ever held.
    IniClose();
    fileOpen = true;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 0;
    Parse(DecodeFile(bytes));
    return 1;
}

void IniClose() {
    entries.clear();
    fileOpen = false;
    selectionFailed = false;
    currentGroup = -1;
    keyCursor = -1;
    keyCurrent = false;
}

int IniSelectGroup(const std::wstring& name) {
    // The first header of the name wins; later groups of that name are reached only by
    // enumeration. Both cursors move to the header, so key enumeration starts from that group.
    for (int i = 0; i < EntryCount(); ++i) {
        if (entries[i].header && NamesMatch(entries[i].name, name)) {
            currentGroup = i;
            keyCursor = i;
            keyCurrent = false;
            selectionFailed = false;
            return 1;
        }
    }
    // The previous current group is kept, but the flag makes reads ignore it.
    selectionFailed = true;
    return 0;
}

std::wstring IniReadString(const std::wstring& key, const std::wstring& defaultValue) {
    if (!fileOpen || selectionFailed) return defaultValue;
    // Scans from just after the current group up to the next header; with currentGroup at -1 it
    // reads the keys above the first header.
    for (int i = currentGroup + 1; i < EntryCount() && !entries[i].header; ++i)
        if (NamesMatch(entries[i].name, key)) return entries[i].value;
    return defaultValue;
}

int IniExamineGroups() {
    if (!fileOpen) return 0;
    // Back to the top, so the first IniNextGroup finds the first header.
    currentGroup = -1;
    keyCursor = -1;
    keyCurrent = false;
    selectionFailed = false;
    return 1;
}

int IniNextGroup() {
    // At the last header it returns 0 and currentGroup stays where it was.
    for (int i = currentGroup + 1; i < EntryCount(); ++i) {
        if (entries[i].header) {
            currentGroup = i;
            return 1;
        }
    }
    return 0;
}

// Empty while the cursor is at the top of the file.
std::wstring IniGroupName() { return currentGroup >= 0 ? entries[currentGroup].name : std::wstring(); }

int IniExamineKeys() {
    if (!fileOpen || selectionFailed) return 0;
    // Starts at the group's header, or at -1 for the top, so the first IniNextKey reads the entry
    // after it.
    keyCursor = currentGroup;
    keyCurrent = false;
    return 1;
}

int IniNextKey() {
    if (!fileOpen || selectionFailed) return 0;
    int next = keyCursor + 1;
    // The cursor stays before the next header, so later calls keep saying 0.
    keyCurrent = next < EntryCount() && !entries[next].header;
    if (!keyCurrent) return 0;
    keyCursor = next;
    return 1;
}

std::wstring IniKeyName() { return keyCurrent ? entries[keyCursor].name : std::wstring(); }

std::wstring IniKeyValue() { return keyCurrent ? entries[keyCursor].value : std::wstring(); }
