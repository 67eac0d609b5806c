// The lane operations of the wide kernels, for 8 lanes (__m256, __m256i) and
// 4 lanes (__m128, __m128i) under one set of names, so that one template
// computes a full 8-lane group and the 4-lane group that the SSE2 kernel's
// grouping leaves over, by the same instructions. For the AVX2 objects only
// (the 4-lane forms are VEX-encoded there). Internal linkage.
#pragma once

#include <immintrin.h>
#include <stdint.h>

namespace zeb {
namespace {

// W lanes: LaneTraits<W>::Float and ::Int, W = 8 or 4.
template <int W>
struct LaneTraits;
// The primary template has no body, so a width other than 8 or 4 fails to compile instead of
// picking a wrong register type.
template <>
struct LaneTraits<8> {
    using Float = __m256;
    using Int = __m256i;
};
template <>
struct LaneTraits<4> {
    using Float = __m128;
    using Int = __m128i;
};
// W cannot be deduced through this nested type, so the loads and splats need it written at the
// call, as in loadLanes<8>(p).
template <int W> using FloatLanes = typename LaneTraits<W>::Float;
template <int W> using IntLanes = typename LaneTraits<W>::Int;

template <int W>
inline FloatLanes<W> loadLanes(const float* p);
// Needs no alignment, but all W floats must be readable: 32 bytes here, 16 in the 4-lane form.
template <>
inline __m256 loadLanes<8>(const float* p) { return _mm256_loadu_ps(p); }
template <>
inline __m128 loadLanes<4>(const float* p) { return _mm_loadu_ps(p); }
// Takes the bit pattern, not a value: 0x3F800000 fills the lanes with 1.0f, while 1 would give the
// subnormal 2^-149. Masks such as 0x80000000 can be passed the same way.
template <int W>
inline FloatLanes<W> splatLanes(uint32_t bits);
template <>
inline __m256 splatLanes<8>(uint32_t bits) { return _mm256_set1_ps(__builtin_bit_cast(float, bits)); }
template <>
inline __m128 splatLanes<4>(uint32_t bits) { return _mm_set1_ps(__builtin_bit_cast(float, bits)); }
template <int W>
inline IntLanes<W> loadIntLanes(const void* p);
template <>
inline __m256i loadIntLanes<8>(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
template <>
inline __m128i loadIntLanes<4>(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
// Unlike splatLanes, this takes the number itself.
template <int W>
inline IntLanes<W> splatIntLanes(int32_t x);
template <>
inline __m256i splatIntLanes<8>(int32_t x) { return _mm256_set1_epi32(x); }
template <>
inline __m128i splatIntLanes<4>(int32_t x) { return _mm_set1_epi32(x); }

// From here on the register type selects the width, so a template calls the same name for both.
inline void storeLanes(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
inline void storeLanes(float* p, __m128 v) { _mm_storeu_ps(p, v); }
// The address must be a multiple of 32 for __m256 but only of 16 for __m128; a misaligned one can
// fault.
inline void storeAlignedLanes(float* p, __m256 v) { _mm256_store_ps(p, v); }
inline void storeAlignedLanes(float* p, __m128 v) { _mm_store_ps(p, v); }

inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m256 bitOr(__m256 a, __m256 b) { return _mm256_or_ps(a, b); }
inline __m128 bitOr(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m256 bitAnd(__m256 a, __m256 b) { return _mm256_and_ps(a, b); }
inline __m128 bitAnd(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
// Lanes become all ones where true and zero where false. A NaN on either side gives zero, so an
// unset lane does not prove a >= b.
inline __m256 lessThan(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
inline __m128 lessThan(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
// VRCPPS: the same estimate table as RCPPS, lane for lane.
inline __m256 reciprocalEstimate(__m256 a) { return _mm256_rcp_ps(a); }
// Good to about 12 bits only; a caller that needs more must refine it.
inline __m128 reciprocalEstimate(__m128 a) { return _mm_rcp_ps(a); }
// Converts by value under the current MXCSR rounding mode. Beyond 2^24 not every integer fits:
// 16777217 becomes 16777216 when rounding to nearest.
inline __m256 toFloat(__m256i a) { return _mm256_cvtepi32_ps(a); }
inline __m128 toFloat(__m128i a) { return _mm_cvtepi32_ps(a); }
// Reinterprets without converting: 1.0f gives 0x3F800000.
inline __m256i bitsOf(__m256 a) { return _mm256_castps_si256(a); }
inline __m128i bitsOf(__m128 a) { return _mm_castps_si128(a); }
// The inverse of bitsOf; it lets an integer compare mask enter the float bitAnd and bitOr.
inline __m256 asFloatBits(__m256i a) { return _mm256_castsi256_ps(a); }
inline __m128 asFloatBits(__m128i a) { return _mm_castsi128_ps(a); }

// Integer lanes wrap modulo 2^32 without saturating: 0x7FFFFFFF + 1 gives 0x80000000.
inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
inline __m128i add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
inline __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
inline __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
inline __m256i bitAnd(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m128i bitAnd(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m256i bitXor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
inline __m128i bitXor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
// The compare is signed, so 0x80000000 ranks below 0. A true lane reads as -1.
inline __m256i greater(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
inline __m128i greater(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
template <int N> inline __m256i shiftLeft(__m256i a) { return _mm256_slli_epi32(a, N); }
template <int N> inline __m128i shiftLeft(__m128i a) { return _mm_slli_epi32(a, N); }
// Fills with zeros, so -8 shifted by 1 gives 0x7FFFFFFC.
template <int N> inline __m256i shiftRight(__m256i a) { return _mm256_srli_epi32(a, N); }
template <int N> inline __m128i shiftRight(__m128i a) { return _mm_srli_epi32(a, N); }
// Copies the sign bit and so rounds down: -8 by 1 gives -4, but -1 stays -1.
template <int N> inline __m256i shiftRightSigned(__m256i a) { return _mm256_srai_epi32(a, N); }
template <int N> inline __m128i shiftRightSigned(__m128i a) { return _mm_srai_epi32(a, N); }
// Tests only the top bit of each byte, so the argument should be a compare mask: lanes of
// 0x80808080 would pass too. The 32 collected bits fill the int, hence -1.
inline bool allSet(__m256i a) { return _mm256_movemask_epi8(a) == -1; }
// Only 16 bits are collected here and the upper half is zero, so the full mask is 0xFFFF.
inline bool allSet(__m128i a) { return _mm_movemask_epi8(a) == 0xFFFF; }

}  // namespace
}  // namespace zeb
