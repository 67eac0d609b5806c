// Compile-time checks of the export list against the public header: every
// prototype in HalvoZEB.h has the list's result and parameters (a parameter
// narrower than its 4-byte cell may be widened in the list), and on 32-bit
// x86 the list's argument bytes, which name the stdcall symbols and the .def
// entries, are what the parameters occupy on the stack. The testing hooks'
// bytes are checked the same way. This file generates no code.
#include <stdint.h>

#include <type_traits>

#include "testing_hooks.h"
#include "zeb.h"

namespace zeb {
namespace {

// The type that a parameter's stack cell holds.
template <typename T>
using Cell = std::conditional_t<std::is_integral_v<T> && (sizeof(T) < 4), int32_t, T>;

template <typename F>
struct Cells;
template <typename R, typename... A>
struct Cells<R ZEB_CALL(A...)> {
    using Signature = R ZEB_CALL(Cell<A>...);
    static constexpr int argBytes = (0 + ... + static_cast<int>((sizeof(A) + 3) / 4 * 4));
};

#if defined(__i386__)
#  define ZEB_CHECK_ARG_BYTES(name, bytes) \
    static_assert(Cells<decltype(::name)>::argBytes == bytes, #name ": argument bytes");
#else
#  define ZEB_CHECK_ARG_BYTES(name, bytes)
#endif

#define ZEB_CHECK_PROTOTYPE(name, ordinal, row, argBytes, result, params)                \
    static_assert(std::is_same_v<Cells<decltype(::name)>::Signature,                     \
                                 Cells<result ZEB_CALL params>::Signature>,              \
                  #name ": the public prototype differs from the export list");         \
    ZEB_CHECK_ARG_BYTES(name, argBytes)
ZEB_EXPORT_LIST(ZEB_CHECK_PROTOTYPE)

#define ZEB_CHECK_HOOK(name, argBytes, result, params) ZEB_CHECK_ARG_BYTES(name, argBytes)
ZEB_TEST_HOOK_LIST(ZEB_CHECK_HOOK)

}  // namespace
}  // namespace zeb
