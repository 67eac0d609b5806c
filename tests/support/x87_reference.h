// The x87 instructions the bit-exact references use, each one written out,
// and a scope that sets the precision control. The references run the same
// instructions the methods name, on the same processor, so that even the
// results of the transcendental instructions match bit for bit.
//
// Plain long double arithmetic in the references is x87 arithmetic as well:
// both targets keep long double on the x87, and every operation rounds to the
// precision control in force.
#pragma once

#include <stdint.h>

namespace zebtest::x87 {

inline uint16_t controlWord() {
    uint16_t w;
    __asm__ volatile("fnstcw %0" : "=m"(w));
    return w;
}
inline void setControlWord(uint16_t w) { __asm__ volatile("fldcw %0" : : "m"(w) : "memory"); }

// The control word with the precision-control field set to 24, 53 or 64 bits.
inline uint16_t withPrecision(uint16_t word, int bits) {
    const uint16_t field = bits == 24 ? 0x0000 : bits == 53 ? 0x0200 : 0x0300;
    return static_cast<uint16_t>((word & ~0x0300u) | field);
}

// Sets the precision control for a scope and puts the previous word back.
class PrecisionScope {
  public:
    explicit PrecisionScope(int bits) : saved_(controlWord()) { setControlWord(withPrecision(saved_, bits)); }
    ~PrecisionScope() { setControlWord(saved_); }
    PrecisionScope(const PrecisionScope&) = delete;
    PrecisionScope& operator=(const PrecisionScope&) = delete;

  private:
    uint16_t saved_;
};

// Sets the whole control word for a scope and puts the previous one back.
class ControlWordScope {
  public:
    explicit ControlWordScope(uint16_t word) : saved_(controlWord()) { setControlWord(word); }
    ~ControlWordScope() { setControlWord(saved_); }
    ControlWordScope(const ControlWordScope&) = delete;
    ControlWordScope& operator=(const ControlWordScope&) = delete;

  private:
    uint16_t saved_;
};

// Every exception masked, round to nearest, the given precision control.
inline uint16_t maskedWord(int bits) { return withPrecision(0x037F, bits); }
// The rounding-control field: 0 nearest, 1 down, 2 up, 3 toward zero.
inline uint16_t withRounding(uint16_t word, int mode) {
    return static_cast<uint16_t>((word & ~0x0C00u) | ((mode & 3) << 10));
}

inline long double ldlg2() {
    long double r;
    __asm__ volatile("fldlg2" : "=t"(r));
    return r;
}
inline long double ldln2() {
    long double r;
    __asm__ volatile("fldln2" : "=t"(r));
    return r;
}
inline long double ldl2e() {
    long double r;
    __asm__ volatile("fldl2e" : "=t"(r));
    return r;
}
inline long double yl2x(long double y, long double x) {
    long double r;
    __asm__ volatile("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}
inline long double rndint(long double x) {
    __asm__ volatile("frndint" : "+t"(x));
    return x;
}
inline long double f2xm1(long double x) {
    __asm__ volatile("f2xm1" : "+t"(x));
    return x;
}
inline long double scale(long double x, long double n) {
    __asm__ volatile("fscale" : "+t"(x) : "u"(n));
    return x;
}
inline long double sqrt(long double x) {
    __asm__ volatile("fsqrt" : "+t"(x));
    return x;
}
inline long double sin(long double x) {
    __asm__ volatile("fsin" : "+t"(x));
    return x;
}
inline long double cos(long double x) {
    __asm__ volatile("fcos" : "+t"(x));
    return x;
}

// A float read and written by its bits, so that no signalling NaN passes
// through an x87 load on the way.
inline uint32_t bitsOf(float f) { return __builtin_bit_cast(uint32_t, f); }
inline float floatOf(uint32_t b) { return __builtin_bit_cast(float, b); }

// The x87 store to single precision (fstps), under the rounding control.
inline uint32_t storeSingle(long double x) {
    uint32_t b;
    __asm__ volatile("fstps %0" : "=m"(b) : "t"(x) : "st");
    return b;
}
// The x87 store to double precision (fstpl), under the rounding control.
inline uint64_t storeDouble(long double x) {
    uint64_t b;
    __asm__ volatile("fstpl %0" : "=m"(b) : "t"(x) : "st");
    return b;
}
inline long double loadDouble(uint64_t b) {
    long double r;
    __asm__ volatile("fldl %1" : "=t"(r) : "m"(b));
    return r;
}
// The x87 load of a single-precision value (flds).
inline long double loadSingle(uint32_t b) {
    long double r;
    __asm__ volatile("flds %1" : "=t"(r) : "m"(b));
    return r;
}

}  // namespace zebtest::x87
