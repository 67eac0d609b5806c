#include "guard_pages.h"

#include <string.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace zebtest {

namespace {
size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}
}  // namespace

GuardPages::GuardPages(size_t bytes) {
    const size_t page = pageSize();
    const size_t body = (bytes + page - 1) / page * page;
    mappingBytes_ = body + 2 * page;
#if defined(_WIN32)
    mapping_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, mappingBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    DWORD old;
    VirtualProtect(mapping_ + page, body, PAGE_READWRITE, &old);
#else
    mapping_ = static_cast<unsigned char*>(
        mmap(nullptr, mappingBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(mapping_ + page, body, PROT_READ | PROT_WRITE);
#endif
    begin_ = mapping_ + page;
    end_ = begin_ + body;
}

GuardPages::~GuardPages() {
#if defined(_WIN32)
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingBytes_);
#endif
}

void GuardPages::fill(unsigned char value) const { memset(begin_, value, end_ - begin_); }

bool GuardPages::untouchedExcept(const void* p, size_t bytes, unsigned char value) const {
    const auto* first = static_cast<const unsigned char*>(p);
    for (const unsigned char* q = begin_; q < first; ++q)
        if (*q != value) return false;
    for (const unsigned char* q = first + bytes; q < end_; ++q)
        if (*q != value) return false;
    return true;
}

}  // namespace zebtest
