// The program's command-line parameters.
//
// The command line is divided by blanks alone; double quotes open stretches
// whose blanks belong to the parameter, and every quote is dropped. These
// are not CommandLineToArgvW's rules: a tab is part of a parameter, a
// backslash never escapes a quote, and a closing quote at the start of a
// parameter ends it.
#pragma once
#include <string>
#include <vector>

// Every parameter of `commandLine`, the program's path first.
std::vector<std::wstring> SplitParameters(const std::wstring& commandLine);

// The number of parameters after the program's path in GetCommandLineW.
int CountParameters();
// The next parameter after the program's path; the first call gives the
// first one, and every call after the last gives the empty text.
std::wstring NextParameter();
// Reads the command line again and starts over with the first parameter.
void ResetParameters();
