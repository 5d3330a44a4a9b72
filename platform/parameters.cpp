// The command-line parameters of the process, divided by our own rules.
#include "platform/parameters.h"

#include <windows.h>

namespace {

// The split command line, program path first; filled once, on first use.
std::vector<std::wstring> parameters;
// Index of the parameter NextParameter gives next; 1 skips the program's path.
size_t nextIndex = 1;
bool parametersRead = false;

void ReadParameters() {
    if (parametersRead) return;
    const wchar_t* commandLine = GetCommandLineW();
    parameters = SplitParameters(commandLine ? commandLine : L"");
    nextIndex = 1;
    parametersRead = true;
}

}  // namespace

std::vector<std::wstring> SplitParameters(const std::wstring& commandLine) {
    std::vector<std::wstring> result;
    size_t i = 0;
    const size_t end = commandLine.size();
    while (true) {
        while (i < end && commandLine[i] == L' ') ++i;
        if (i >= end) break;
        std::wstring parameter;
        if (commandLine[i] == L'"') {
            // A leading quote runs to the next quote; whatever follows that
            // quote starts a parameter of its own, even without a blank.
            size_t close = commandLine.find(L'"', i + 1);
            if (close == std::wstring::npos) close = end;
            // With no closing quote it takes the rest of the line; two quotes in a row give an
            // empty parameter, and "x y"z gives x y and then z.
            parameter.assign(commandLine, i + 1, close - i - 1);
            i = close < end ? close + 1 : end;
        } else {
            // Quotes toggle a stretch whose spaces are kept, and are dropped: a"b c"d e gives ab
            // cd and then e.
            bool quoted = false;
            for (; i < end; ++i) {
                wchar_t c = commandLine[i];
                if (c == L'"') {
                    quoted = !quoted;
                } else if (c == L' ' && !quoted) {
                    break;
                } else {
                    parameter += c;
                }
            }
        }
        result.push_back(std::move(parameter));
    }
    return result;
}

int CountParameters() {
    ReadParameters();
    // An empty command line gives 0 rather than -1.
    return parameters.empty() ? 0 : static_cast<int>(parameters.size() - 1);
}

std::wstring NextParameter() {
    ReadParameters();
    if (nextIndex >= parameters.size()) return L"";
    return parameters[nextIndex++];
}

void ResetParameters() {
    // Clearing the flag makes ReadParameters read GetCommandLineW again and set nextIndex back to
    // 1.
    parametersRead = false;
    ReadParameters();
}
