// Opens a file or URL: as a program first, else through the shell.
#pragma once
#include <string>

// 1 when a program was started or the shell took the request, else 0.
int OpenDocument(const std::wstring& target);
