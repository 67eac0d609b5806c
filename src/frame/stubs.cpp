// The exported entry points: each one is a single indirect jump through its
// slot (in the i686 shared object after the call that finds the slot table),
// so the bound implementation receives the caller's stack untouched.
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
// ELF i686: position-independent, so that the text needs no relocation when
// the loader places the object. The thunk leaves the address of the jump in
// %ecx (free at a stdcall entry: every argument is on the stack), and the jump
// reads its slot at a link-time offset from there. The thunk's call returns
// before the jump, so the bound implementation still receives the caller's
// stack untouched.
#  define ZEB_STUB(name, ordinal, row, argBytes, result, params) \
    ".globl " #name "\n"                                           \
    ".type " #name ", @function\n"                                 \
    ".p2align 4\n" #name ":\n"                                     \
    "\tcall zebStubPcThunk\n"                                      \
    "1:\tjmp *zebSlotTable+4*" #row "-1b(%ecx)\n"                  \
    ".size " #name ", .-" #name "\n"
// 32-bit x86 has no PC-relative data addressing: the return address is the PC.
#  define ZEB_STUB_PC_THUNK          \
    ".hidden zebStubPcThunk\n"       \
    ".type zebStubPcThunk, @function\n" \
    ".p2align 4\n"                   \
    "zebStubPcThunk:\n"              \
    "\tmovl (%esp), %ecx\n"          \
    "\tret\n"                        \
    ".size zebStubPcThunk, .-zebStubPcThunk\n"
#else
// ELF x86-64: RIP-relative indirect jump.
#  define ZEB_STUB(name, ordinal, row, argBytes, result, params) \
    ".globl " #name "\n"                                           \
    ".type " #name ", @function\n"                                 \
    ".p2align 4\n" #name ":\n"                                     \
    "\tjmp *zebSlotTable+8*" #row "(%rip)\n"                       \
    ".size " #name ", .-" #name "\n"
#endif

#ifndef ZEB_STUB_PC_THUNK
#  define ZEB_STUB_PC_THUNK ""
#endif

__asm__(".text\n" ZEB_STUB_PC_THUNK ZEB_EXPORT_LIST(ZEB_STUB));
