// Registry values read and written through Windows. Wine keeps the
// registry in its server and writes user.reg only now and then, so the
// files are no place to look.
#include "helper.h"

namespace {

// Splits at the first backslash and matches the part before it, ignoring case, against the short
// and long root names; "hkcu\Software\X" gives HKEY_CURRENT_USER and "Software\X", while "HKLM"
// alone gives an empty sub-key, which opens the root itself. On an unknown root it returns false
// and leaves root unset.
bool SplitKey(const std::wstring& path, HKEY& root, std::wstring& subKey) {
    struct Root {
        const wchar_t* name;
        HKEY key;
    };
    const Root roots[] = {{L"HKCU", HKEY_CURRENT_USER}, {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                          {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                          {L"HKCR", HKEY_CLASSES_ROOT}, {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                          {L"HKU", HKEY_USERS}, {L"HKEY_USERS", HKEY_USERS}};
    size_t slash = path.find(L'\\');
    std::wstring first = path.substr(0, slash);
    subKey = slash == std::wstring::npos ? L"" : path.substr(slash + 1);
    for (const Root& candidate : roots) {
        if (SameTextIgnoringCase(first, candidate.name)) {
            root = candidate.key;
            return true;
        }
    }
    return false;
}

// Types not listed get an empty name; the caller's type_code field still carries the number.
const wchar_t* TypeName(DWORD type) {
    switch (type) {
    case REG_NONE: return L"REG_NONE";
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_BINARY: return L"REG_BINARY";
    case REG_DWORD: return L"REG_DWORD";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_QWORD: return L"REG_QWORD";
    default: return L"";
    }
}

// Two lowercase digits per byte, inside quotes so the result is a JSON string: bytes 0x0a and 0xff
// give "0aff", and no data gives "".
std::string Hex(const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (BYTE b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + "\"";
}

// Strings come back as stored: a missing terminator is not added, and
// everything after the first one is dropped.
std::wstring StoredString(const std::vector<BYTE>& data) {
    // The division drops an odd last byte, but ValueFields only calls this with an even size.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    size_t end = text.find(L'\0');
    return end == std::wstring::npos ? text : text.substr(0, end);
}

// The decoding is chosen by type and size together, so data whose size does not fit its type, such
// as a 3-byte REG_DWORD or an odd-sized REG_SZ, falls back to hexadecimal.
JsonFields ValueFields(DWORD type, const std::vector<BYTE>& data) {
    std::string value;
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
        value = JsonText(StoredString(data));
    } else if (type == REG_DWORD && data.size() == 4) {
        value = JsonNumber(*reinterpret_cast<const DWORD*>(data.data()));
    } else if (type == REG_QWORD && data.size() == 8) {
        // The cast to a signed number makes a value above 2^63-1 print as negative.
        value = JsonNumber(static_cast<long long>(*reinterpret_cast<const ULONGLONG*>(data.data())));
    } else if (type == REG_MULTI_SZ && data.size() % 2 == 0) {
        std::vector<std::string> parts;
        std::wstring all(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        size_t start = 0;
        // The list ends at an empty string or at the end of the data, so a missing final
        // terminator still yields the last string, and an empty string in the middle hides
        // everything after it; "a\0bc\0\0" gives ["a", "bc"].
        while (start < all.size() && all[start] != L'\0') {
            size_t end = all.find(L'\0', start);
            if (end == std::wstring::npos) end = all.size();
            parts.push_back(JsonText(all.substr(start, end - start)));
            start = end + 1;
        }
        value = JsonArray(parts);
    } else {
        value = Hex(data);
    }
    return {{"type", JsonText(TypeName(type))}, {"type_code", JsonNumber(type)}, {"value", value},
            {"size", JsonNumber(static_cast<long long>(data.size()))}};
}

// The first call only asks for the size; the second reads into a buffer of that size. A value of
// size zero gives empty data and true.
bool ReadValue(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data) {
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    return RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

// Each pair of characters is parsed as a 0x number; an odd length fails, and empty text is
// accepted as zero bytes.
bool ParseHex(const std::wstring& text, std::vector<BYTE>& data) {
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        long long byte = 0;
        if (!ParseNumber(L"0x" + text.substr(i, 2), byte)) return false;
        data.push_back(BYTE(byte));
    }
    return true;
}

}  // namespace

// An empty NAME reads the key's default value through a null name. The output tells a missing key
// from a missing value, and both still exit with 0.
int RegGetCommand(const Args& args) {
    HKEY root;
    std::wstring subKey;
    if (args.size() != 2 || !SplitKey(args[0], root, subKey)) return Fail(L"expected KEY NAME");
    HKEY key;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        PrintLine(JsonObject({{"exists", JsonBool(false)}, {"key_exists", JsonBool(false)}}));
        return 0;
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    const wchar_t* name = args[1].empty() ? nullptr : args[1].c_str();
    if (ReadValue(key, name, type, data)) {
        JsonFields fields = ValueFields(type, data);
        fields.push_back({"exists", JsonBool(true)});
        fields.push_back({"key_exists", JsonBool(true)});
        PrintLine(JsonObject(fields));
    } else {
        PrintLine(JsonObject({{"exists", JsonBool(false)}, {"key_exists", JsonBool(true)}}));
    }
    RegCloseKey(key);
    return 0;
}

int RegKeyCommand(const Args& args) {
    HKEY root;
    std::wstring subKey;
    if (args.size() != 1 || !SplitKey(args[0], root, subKey)) return Fail(L"expected KEY");
    HKEY key;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        PrintLine(JsonObject({{"exists", JsonBool(false)}}));
        return 0;
    }
    std::vector<std::string> subKeys;
    // Enumeration stops at the first failure, which includes the end of the list; names are read
    // into a 256-character buffer.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.push_back(JsonText(name));
    }
    // Value names are only known at run time, while JsonObject takes fixed field names, so this
    // object is put together by hand.
    std::string values = "{";
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD length = 16384;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DWORD type = 0;
        std::vector<BYTE> data;
        // A value that cannot be read again by its name is left out of the object.
        if (!ReadValue(key, name, type, data)) continue;
        if (values.size() > 1) values += ", ";
        values += JsonText(name) + ": " + JsonObject(ValueFields(type, data));
    }
    values += "}";
    RegCloseKey(key);
    PrintLine(JsonObject({{"exists", JsonBool(true)}, {"subkeys", JsonArray(subKeys)}, {"values", values}}));
    return 0;
}

int RegSetCommand(const Args& args) {
    HKEY root;
    std::wstring subKey;
    // REG_MULTI_SZ takes every argument from the fourth on; the other types use only the fourth
    // and ignore any more.
    if (args.size() < 4 || !SplitKey(args[0], root, subKey)) return Fail(L"expected KEY NAME TYPE VALUE...");
    const std::wstring& type = args[2];
    std::vector<BYTE> data;
    DWORD typeCode;
    // Copies the text as UTF-16 bytes with its terminator: "ab" adds 6 bytes.
    auto appendText = [&data](const std::wstring& text) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
        data.insert(data.end(), bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    };
    long long number = 0;
    if (type == L"REG_SZ" || type == L"REG_EXPAND_SZ") {
        typeCode = type == L"REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
        appendText(args[3]);
    } else if (type == L"REG_MULTI_SZ") {
        typeCode = REG_MULTI_SZ;
        for (size_t i = 3; i < args.size(); ++i) appendText(args[i]);
        // The extra empty string adds the terminator that ends the list: "a" and "b" give
        // a\0b\0\0.
        appendText(L"");
    } else if ((type == L"REG_DWORD" || type == L"REG_QWORD") && ParseNumber(args[3], number)) {
        typeCode = type == L"REG_DWORD" ? REG_DWORD : REG_QWORD;
        // On little-endian Windows the first bytes of the number are its low bytes, so REG_DWORD
        // keeps the low 32 bits.
        size_t size = typeCode == REG_DWORD ? 4 : 8;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
        data.assign(bytes, bytes + size);
    } else if ((type == L"REG_BINARY" || type == L"REG_NONE") && ParseHex(args[3], data)) {
        typeCode = type == L"REG_BINARY" ? REG_BINARY : REG_NONE;
    } else {
        return Fail(L"TYPE is REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE "
                    L"(binary values in hexadecimal)");
    }
    HKEY key;
    // Opens the key if it exists and otherwise creates it, together with any missing keys above
    // it.
    if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return Fail(L"cannot create the key " + args[0]);
    }
    const wchar_t* name = args[1].empty() ? nullptr : args[1].c_str();
    // The status is kept so that the key is closed before a failure is reported.
    LSTATUS status = RegSetValueExW(key, name, 0, typeCode, data.data(), DWORD(data.size()));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return Fail(L"RegSetValueExW failed");
    PrintLine(JsonObject({{"set", JsonBool(true)}}));
    return 0;
}

int RegDeleteValueCommand(const Args& args) {
    HKEY root;
    std::wstring subKey;
    if (args.size() != 2 || !SplitKey(args[0], root, subKey)) return Fail(L"expected KEY NAME");
    HKEY key;
    bool deleted = false;
    // Deleted is false both when the key cannot be opened and when the value is missing; the
    // output does not tell them apart.
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        deleted = RegDeleteValueW(key, args[1].empty() ? nullptr : args[1].c_str()) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    PrintLine(JsonObject({{"deleted", JsonBool(deleted)}}));
    return 0;
}

int RegDeleteKeyCommand(const Args& args) {
    HKEY root;
    std::wstring subKey;
    // An empty sub-key is refused, because RegDeleteTreeW would then clear everything under the
    // root.
    if (args.size() != 1 || !SplitKey(args[0], root, subKey) || subKey.empty()) return Fail(L"expected KEY");
    // RegDeleteTreeW with a sub-key removes that key too.
    PrintLine(JsonObject({{"deleted", JsonBool(RegDeleteTreeW(root, subKey.c_str()) == ERROR_SUCCESS)}}));
    return 0;
}
