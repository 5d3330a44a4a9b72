// Sends the program's C++ allocations (new/delete, and with them every
// std::wstring and container) to mimalloc. A static Windows build cannot
// replace malloc itself.
#include <mimalloc-new-delete.h>
