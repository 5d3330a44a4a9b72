// The language table: group name -> (key -> text), names in upper case.
#include "language/language_table.h"

#include <cwchar>
#include <unordered_map>

#include "platform/text.h"

namespace {

// A few dozen texts; the bucket count keeps every lookup a single probe.
constexpr size_t TableBuckets = 512;

using LanguageGroup = std::unordered_map<std::wstring, std::wstring>;

// Upper-cased group names, each mapped to that group's map from upper-cased key to text.
std::unordered_map<std::wstring, LanguageGroup> languageTable;
// Map nodes do not move, so the pointer survives later insertions.
LanguageGroup* currentGroup = nullptr;

}  // namespace

void CreateLanguageTable() {
    languageTable.clear();
    languageTable.rehash(TableBuckets);
    currentGroup = nullptr;
}

// Both names are upper-cased before the lookup, so "ToolTips" and "TOOLTIPS" find the same group.
// A stored empty text counts as missing and also yields StringNotFound.
std::wstring LangString(const std::wstring& key, const std::wstring& group) {
    auto g = languageTable.find(UpperCase(group));
    if (g == languageTable.end()) return StringNotFound;
    auto k = g->second.find(UpperCase(key));
    if (k == g->second.end() || k->second.empty()) return StringNotFound;
    return k->second;
}

void ClearLanguageTable() {
    languageTable.clear();
    currentGroup = nullptr;
}

// A group named twice keeps only the keys stored after its last appearance, because the existing
// group is emptied.
void AddLanguageGroup(const std::wstring& name) {
    auto [g, added] = languageTable.try_emplace(UpperCase(name));
    if (added)
        g->second.rehash(TableBuckets);
    else
        g->second.clear();
    currentGroup = &g->second;
}

void StoreLangString(const std::wstring& key, const std::wstring& text) {
    // Ignored when there is no current group, as for a key before any group or after
    // ClearLanguageTable.
    if (currentGroup) (*currentGroup)[UpperCase(key)] = text;
}

// BuiltInTexts is walked pair by pair, each name and value zero-terminated. Values are
// escape-decoded, but group names and keys are not. The block must end with an "_END_" pair,
// because the loop has no other stop.
void LoadBuiltInTexts() {
    ClearLanguageTable();
    const wchar_t* p = BuiltInTexts;
    for (;;) {
        std::wstring name = UpperCase(p);
        // The value is stepped over before the name is tested, so even "_END_" needs a value after
        // it.
        p += wcslen(p) + 1;
        const wchar_t* value = p;
        p += wcslen(p) + 1;
        if (name == L"_GROUP_")
            AddLanguageGroup(value);
        else if (name == L"_END_")
            break;
        else
            StoreLangString(name, DecodeBackslashEscapes(value));
    }
}

// Example: the characters a, \, n, b, \, q become "a", a newline, "b", "\", "q". "\n" is decoded
// and the index skips its second character, while "\q" and a lone trailing backslash are copied as
// they stand.
std::wstring DecodeBackslashEscapes(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\\' && i + 1 < text.size()) {
            wchar_t decoded = 0;
            switch (text[i + 1]) {
                case L'"': decoded = L'"'; break;
                case L'\\': decoded = L'\\'; break;
                case L'a': decoded = L'\a'; break;
                case L'b': decoded = L'\b'; break;
                case L'f': decoded = L'\f'; break;
                case L'n': decoded = L'\n'; break;
                case L'r': decoded = L'\r'; break;
                case L't': decoded = L'\t'; break;
                case L'v': decoded = L'\v'; break;
                default: break;
            }
            if (decoded) {
                result += decoded;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}
