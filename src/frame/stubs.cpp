// The exported entry points: each one is a single indirect jump through its
// slot, so the bound implementation receives the caller's stack untouched.
#include "dispatch.h"

#define ZEB_STR2(x) #x
#define ZEB_STR(x) ZEB_STR2(x)

#if defined(_WIN32) && defined(__x86_64__)
// PE/COFF x86-64: one calling convention, no decoration; a RIP-relative
// indirect jump. The stub has no frame, so it needs no unwind data: an
// unwind from the implementation returns straight to the caller.
#  define ZEB_STUB(name, ordinal, row, argBytes, result, params) \
    ".globl " #name "\n"                                           \
    ".def " #name "; .scl 2; .type 32; .endef\n"                   \
    ".p2align 4\n" #name ":\n"                                     \
    "\tjmp *zebSlotTable+8*" #row "(%rip)\n"
#elif defined(_WIN32)
// PE/COFF: stdcall names carry a leading underscore and the @bytes suffix;
// the .def file exports them undecorated.
#  define ZEB_STUB(name, ordinal, row, argBytes, result, params) \
    ".globl _" #name "@" #argBytes "\n"                            \
    ".p2align 4\n"                                                 \
    "_" #name "@" #argBytes ":\n"                                  \
    "\tjmp *_zebSlotTable+4*" #row "\n"
#elif defined(__i386__)
// ELF i686: an absolute indirect jump (the loader relocates the address).
#  define ZEB_STUB(name, ordinal, row, argBytes, result, params) \
    ".globl " #name "\n"                                           \
    ".type " #name ", @function\n"                                 \
    ".p2align 4\n" #name ":\n"                                     \
    "\tjmp *zebSlotTable+4*" #row "\n"                             \
    ".size " #name ", .-" #name "\n"
#else
// ELF x86-64: RIP-relative indirect jump.
#  define ZEB_STUB(name, ordinal, row, argBytes, result, params) \
    ".globl " #name "\n"                                           \
    ".type " #name ", @function\n"                                 \
    ".p2align 4\n" #name ":\n"                                     \
    "\tjmp *zebSlotTable+8*" #row "(%rip)\n"                       \
    ".size " #name ", .-" #name "\n"
#endif

__asm__(".text\n" ZEB_EXPORT_LIST(ZEB_STUB));
