// Entry of the test helper: one command per run, named by the first
// argument; the JSON output and the argument parsing shared by all commands.
#include "helper.h"

#include <cwchar>

namespace {

// One table entry per command. `name` is matched case-sensitively against the first argument,
// `run` gets only the arguments after it and returns the process exit code, and `usage` is one
// line of the help text.
struct Command {
    const wchar_t* name;
    int (*run)(const Args&);
    const wchar_t* usage;
};

// The table order is the order of the help lines. Lookup stops at the first entry whose name
// matches.
const Command commands[] = {
    {L"settle", SettleCommand, L"settle [stay]  (starts the prefix's desktop and tray; with stay it holds them until killed)"},
    {L"key-down", KeyDownCommand, L"key-down VK..."},
    {L"key-up", KeyUpCommand, L"key-up VK..."},
    {L"tap", TapCommand, L"tap VK...  (down and up for each)"},
    {L"keystate", KeyStateCommand, L"keystate [VK...]"},
    {L"key-keeper", KeyKeeperCommand, L"key-keeper  (keeps an input state as old as the prefix; stays until killed)"},
    {L"windows", WindowsCommand, L"windows  (every top-level window, hidden ones too)"},
    {L"window", WindowCommand, L"window HWND"},
    {L"children", ChildrenCommand, L"children HWND"},
    {L"message-boxes", MessageBoxesCommand, L"message-boxes"},
    {L"press-button", PressButtonCommand, L"press-button HWND TEXT"},
    {L"click-control", ClickControlCommand, L"click-control HWND ID"},
    {L"select-item", SelectItemCommand, L"select-item HWND ID INDEX"},
    {L"close", CloseCommand, L"close HWND"},
    {L"foreground", ForegroundCommand, L"foreground HWND"},
    {L"focus-info", FocusInfoCommand, L"focus-info"},
    {L"post", PostCommand, L"post HWND MSG [WPARAM [LPARAM]]"},
    {L"send", SendCommand, L"send HWND MSG [WPARAM [LPARAM]]"},
    {L"register-message", RegisterMessageCommand, L"register-message NAME"},
    {L"processes", ProcessesCommand, L"processes"},
    {L"locale", LocaleCommand, L"locale"},
    {L"folders", FoldersCommand, L"folders"},
    {L"short-path", ShortPathCommand, L"short-path PATH  (its 8.3 form)"},
    {L"reg-get", RegGetCommand, L"reg-get KEY NAME"},
    {L"reg-key", RegKeyCommand, L"reg-key KEY"},
    {L"reg-set", RegSetCommand, L"reg-set KEY NAME TYPE VALUE..."},
    {L"reg-delete-value", RegDeleteValueCommand, L"reg-delete-value KEY NAME"},
    {L"reg-delete-key", RegDeleteKeyCommand, L"reg-delete-key KEY"},
    {L"tray-icon", TrayIconCommand, L"tray-icon RRGGBB [TIP]  (stays until closed or killed)"},
    {L"hold-file", HoldFileCommand, L"hold-file PATH  (opens it unshared, stays until killed)"},
    {L"message-box", MessageBoxCommand, L"message-box TITLE TEXT [FLAGS]"},
    {L"demo-window", DemoWindowCommand, L"demo-window TITLE  (stays until closed)"},
    {L"hidden-window", HiddenWindowCommand, L"hidden-window TITLE [hung]  (never shows, stays until closed; hung: takes no messages)"},
};

// Works in two passes: first it asks for the UTF-8 byte count, then it converts into a string of
// that size. Empty text returns early, because a zero-length conversion reports failure with size
// 0.
void AppendUtf8(std::string& out, const std::wstring& text) {
    if (text.empty()) return;
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    out += bytes;
}

}  // namespace

std::string JsonText(const std::wstring& text) {
    std::wstring escaped;
    for (wchar_t c : text) {
        switch (c) {
        case L'"': escaped += L"\\\""; break;
        case L'\\': escaped += L"\\\\"; break;
        case L'\n': escaped += L"\\n"; break;
        case L'\r': escaped += L"\\r"; break;
        case L'\t': escaped += L"\\t"; break;
        default:
            if (c < 0x20) {
                wchar_t code[8];
                swprintf(code, 8, L"\\u%04x", unsigned(c));
                escaped += code;
            } else {
                escaped += c;
            }
        }
    }
    std::string out = "\"";
    AppendUtf8(out, escaped);
    return out + "\"";
}

// Plain decimal, with a minus sign for negatives.
std::string JsonNumber(long long number) {
    return std::to_string(number);
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

// Values must already be encoded JSON and are inserted as they are; names are not escaped, so they
// must be plain text. Fields keep the given order: {"a", "1"} and {"b", "true"} give {"a": 1, "b":
// true}.
std::string JsonObject(const JsonFields& fields) {
    std::string out = "{";
    for (const auto& [name, value] : fields) {
        // After the opening brace the size exceeds 1 only once a field has been written, so the
        // separator goes before every field but the first.
        if (out.size() > 1) out += ", ";
        // Appended piece by piece: GCC 12 warns falsely about "x" + string.
        out += '"';
        out += name;
        out += "\": ";
        out += value;
    }
    return out + "}";
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const auto& item : items) {
        // The same separator rule as JsonObject: ", " goes before every item but the first.
        if (out.size() > 1) out += ", ";
        out += item;
    }
    return out + "]";
}

// A handle is printed as a signed integer; ParseWindow turns that number back into the same
// handle.
std::string JsonHandle(HWND window) {
    return JsonNumber(static_cast<long long>(reinterpret_cast<INT_PTR>(window)));
}

// WriteFile goes around the C runtime's stdio buffers, so a reader of the pipe sees each line as
// soon as it is printed. Each JSON value takes exactly one line.
void PrintLine(const std::string& json) {
    std::string line = json + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), DWORD(line.size()), &written, nullptr);
}

// Prints the message as an error object and returns 1, for callers to return as their exit code.
int Fail(const std::wstring& message) {
    PrintLine(JsonObject({{"error", JsonText(message)}}));
    return 1;
}

// Base 0 lets the text choose its radix: "0x10" is 16, "010" is 8, "12" is 12. The minus sign is
// handled here, so "-5" gives -5. A lone "-" or any trailing character fails, and on failure
// `number` is left untouched.
bool ParseNumber(const std::wstring& text, long long& number) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    bool negative = text[0] == L'-';
    const wchar_t* digits = text.c_str() + (negative ? 1 : 0);
    unsigned long long value = wcstoull(digits, &end, 0);
    if (end == digits || *end != L'\0') return false;
    number = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    return true;
}

// Returns nullptr for unparsable text; it does not check that the handle names an existing window.
HWND ParseWindow(const std::wstring& text) {
    long long number = 0;
    if (!ParseNumber(text, number)) return nullptr;
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(number));
}

// Ordinal comparison with case folding, so the result does not depend on the user's locale.
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

int wmain(int argc, wchar_t** argv) {
    // A first line before anything else, on stderr so that stdout holds
    // JSON alone: output at all tells that Wine started the helper
    // (harness/helper.py).
    const char started[] = "vantrel_testhelper started\n";
    DWORD written = 0;
    // `sizeof started - 1` leaves the terminating NUL out of the output.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), started, DWORD(sizeof started - 1), &written, nullptr);
    if (argc >= 2) {
        // Skips the program path and the command name, so each command sees only its own
        // arguments.
        Args args(argv + 2, argv + argc);
        for (const Command& command : commands) {
            if (wcscmp(argv[1], command.name) == 0) return command.run(args);
        }
    }
    // A missing or unknown command ends with the full usage as an error object and exit code 1.
    std::wstring usage = L"usage: vantrel_testhelper COMMAND ARGS; commands:";
    for (const Command& command : commands) usage += L"\n  " + std::wstring(command.usage);
    return Fail(usage);
}
