// The end-to-end test helper: a console program that the tests run inside
// the test's Wine prefix to act as a user and to look at windows, keys and
// the registry. It first says on stderr that it started; then each command
// prints its result as one JSON line on stdout, and the long-running ones
// one more line per event they see.
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

using Args = std::vector<std::wstring>;
using JsonFields = std::vector<std::pair<const char*, std::string>>;

// JSON pieces, UTF-8.
std::string JsonText(const std::wstring& text);
std::string JsonNumber(long long number);
std::string JsonBool(bool value);
std::string JsonObject(const JsonFields& fields);
std::string JsonArray(const std::vector<std::string>& items);
std::string JsonHandle(HWND window);

// Writes one line to stdout at once, so a reader of a pipe sees whole lines.
void PrintLine(const std::string& json);
// Prints {"error": message} and gives the exit code 1.
int Fail(const std::wstring& message);

// Decimal or 0x-hexadecimal; false when the text is not a number.
bool ParseNumber(const std::wstring& text, long long& number);
HWND ParseWindow(const std::wstring& text);
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b);

// keys.cpp
int KeyDownCommand(const Args& args);
int KeyUpCommand(const Args& args);
int TapCommand(const Args& args);
int KeyStateCommand(const Args& args);
int KeyKeeperCommand(const Args& args);

// windows_info.cpp
int WindowsCommand(const Args& args);
int WindowCommand(const Args& args);
int ChildrenCommand(const Args& args);
int MessageBoxesCommand(const Args& args);
int PressButtonCommand(const Args& args);
int ClickControlCommand(const Args& args);
int SelectItemCommand(const Args& args);
int CloseCommand(const Args& args);
int ForegroundCommand(const Args& args);
int FocusInfoCommand(const Args& args);
int PostCommand(const Args& args);
int SendCommand(const Args& args);
int RegisterMessageCommand(const Args& args);
int ProcessesCommand(const Args& args);
int SettleCommand(const Args& args);
int LocaleCommand(const Args& args);
int FoldersCommand(const Args& args);
int ShortPathCommand(const Args& args);

// registry.cpp
int RegGetCommand(const Args& args);
int RegKeyCommand(const Args& args);
int RegSetCommand(const Args& args);
int RegDeleteValueCommand(const Args& args);
int RegDeleteKeyCommand(const Args& args);

// stand_ins.cpp: programs that stay until killed or closed.
int TrayIconCommand(const Args& args);
int HoldFileCommand(const Args& args);
int MessageBoxCommand(const Args& args);
int DemoWindowCommand(const Args& args);
int HiddenWindowCommand(const Args& args);
