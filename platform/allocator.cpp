// Sends the program's C++ allocations (new/delete, and with them every
// std::wstring and container) to mimalloc. A static Windows build cannot
// replace malloc itself.
#include <mimalloc-new-delete.h>
#include <mimalloc.h>

namespace {

// While a process has a single thread, mimalloc commits its first 32 MiB
// segment whole; the program lives on a few hundred KiB of it, and Windows
// charges every committed page to it. So pages are committed as they are
// used. This must come before the first allocation, hence the earliest
// constructor priority.
struct AllocatorOptions {
    AllocatorOptions() { mi_option_disable(mi_option_eager_commit); }
};
AllocatorOptions allocatorOptions __attribute__((init_priority(101)));

}  // namespace
