/*
 * HalvoZEB: single-precision signal processing for x86.
 *
 * One dynamic library (HalvoZEB.dll on 32-bit and 64-bit Windows,
 * libHalvoZEB.so on Linux) with 27 exports. Every export is bound once, when the library is
 * loaded, to one implementation tier chosen from the processor's CPUID:
 *   tier 0  any x86 processor (x87 and integer code)  "zebgnl.lib"
 *   tier 4  family 6 with SSE                          "zebs1l.lib"
 *   tier 5  family 15 with SSE2                        "zebs2l.lib"
 * Tier 5 runs some kernels 8 lanes wide (AVX2) where the processor and the
 * system support it; they return the SSE2 kernels' bits for every input.
 *
 * Conventions shared by every export:
 *  - Counts are signed 32-bit element counts. A count <= 0, a null pointer or
 *    a bad option word is reported to the calling thread's error handler with
 *    status -5 and the call returns without writing anything. The default
 *    handler ends the process with exit code 1; the library offers no way to
 *    replace it.
 *  - No export checks alignment, overlap or data values. Data values (zero,
 *    negative, subnormal, infinite, NaN) map to defined results without a
 *    report; where the tiers differ on them, the comment says so.
 *  - Buffers need no alignment; 32-byte aligned blocks from zebsMalloc /
 *    zebcMalloc take the fastest paths.
 *  - No export leaves the x87 control word changed; arithmetic runs under the
 *    caller's x87 precision and rounding and the caller's SSE settings. The
 *    one exception is the FFT's table build, which sets extended precision
 *    and nearest rounding for its duration, so that a thread's cached tables
 *    are the same whatever the control word of its first call.
 *  - Any number of threads may call the library at once on disjoint buffers.
 *    Each thread has its own status, handler and FFT table cache.
 *  - On 32-bit x86 every export uses the callee-pops (stdcall) convention.
 */
#ifndef HALVOZEB_H
#define HALVOZEB_H

#include <stdint.h>

#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER)
#    define ZEBAPI __stdcall
#  else
#    define ZEBAPI __attribute__((stdcall))
#  endif
#else
#  define ZEBAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A complex sample: real part first. Complex vectors are arrays of it. */
typedef struct FloatComplex {
    float re;
    float im;
} FloatComplex;

/* The constant record returned by zebGetLibVersion. */
typedef struct LibVersion {
    int32_t majorVersion;               /* 4 */
    int32_t minorVersion;               /* 5 */
    int32_t buildNumber;                /* 0 */
    const char* libraryName;            /* names the bound tier */
    const char* versionText;            /* "4.5 " */
    const char* internalVersionText;    /* "[4.5.2.82, 09/06/00]" */
    const char* buildDateText;          /* "Sep  7 2000" */
    const char* callingConventionText;  /* "Microsoft*" */
} LibVersion;

/* Signature of a per-thread error handler (status, function name, failed
 * condition, source unit, line). */
typedef int32_t (ZEBAPI *ErrorHandler)(int32_t status, const char* funcName,
                                       const char* condition,
                                       const char* sourceUnit, int32_t line);

/* Status codes. The library raises only StatusBadArgument and StatusNoMemory. */
enum {
    StatusOk = 0,
    StatusBacktrace = -1,
    StatusInternalError = -3,
    StatusNoMemory = -4,
    StatusBadArgument = -5,
    StatusUnsupported = -6,
    StatusNoConvergence = -7,
    StatusAutotrace = -8,
    StatusNullPointer = -10,
    StatusBadPointer = -12,
    StatusBadDataStructure = -13,
    StatusBadVectorLength = -14
};

/* zebcFft flags. Exactly one direction bit; at most one of the order bits. */
enum {
    FFT_FORWARD = 1,         /* exponent sign minus */
    FFT_INVERSE = 2,         /* exponent sign plus, scaled by 1/n */
    FFT_INIT = 4,            /* build and cache the tables of the order, return */
    FFT_RELEASE = 8,         /* release the cached tables of the order, return */
    FFT_NO_SCALE = 16,       /* leave the inverse unscaled */
    FFT_NATURAL_ORDER = 32,  /* natural input and output (the default) */
    FFT_IN_BITREV = 64,      /* input in bit-reversed order, output natural */
    FFT_OUT_BITREV = 128     /* input natural, output in bit-reversed order */
};

/* zebsbFloatToInt flags: exactly one rounding bit, the others freely. */
enum {
    CVRT_ROUND_NEAREST = 0x80,    /* nearest, ties to even */
    CVRT_ROUND_ZERO = 0x100,      /* toward zero */
    CVRT_ROUND_DOWN = 0x200,      /* toward minus infinity */
    CVRT_ROUND_UP = 0x400,        /* toward plus infinity */
    CVRT_UNSIGNED = 0x800,        /* unsigned destination integers */
    CVRT_SATURATE = 0x1000,       /* out-of-range elements get the nearer limit */
    CVRT_REPORT_OVERFLOW = 0x2000 /* out-of-range elements are reported */
};

/* zebsbThresh1 / zebwbThresh1 relation; every nonzero value means THRESH_GT. */
enum {
    THRESH_LT = 0, /* elements below thresh become thresh (a floor) */
    THRESH_GT = 1  /* elements above thresh become thresh (a ceiling) */
};

/* ---- Memory and version ------------------------------------------------ */

/* A block for count floats whose start is a multiple of 32 bytes; null when
 * the heap has no such block or the byte size does not fit. Nothing is
 * reported. Release with zebFree. */
float* ZEBAPI zebsMalloc(int32_t count);
/* As zebsMalloc, for count complex samples. */
FloatComplex* ZEBAPI zebcMalloc(int32_t count);
/* Releases a block of zebsMalloc or zebcMalloc; null does nothing. */
void ZEBAPI zebFree(void* ptr);
/* The constant record of the tier bound at load; the same address on every
 * call. Owned by the library. */
const LibVersion* ZEBAPI zebGetLibVersion(void);

/* ---- Fill, zero, copy: bit patterns, identical in every tier ------------ */

/* dst[i] = val. Checks "n<=0", "dst==0". */
void ZEBAPI zebsbSet(float val, float* dst, int32_t n);
/* dst[i] = (re, im). Checks "n<=0", "dst==0". */
void ZEBAPI zebcbSet(float re, float im, FloatComplex* dst, int32_t n);
/* dst[i] = (+0, +0). Checks "n<=0", "dst==0". */
void ZEBAPI zebcbZero(FloatComplex* dst, int32_t n);
/* dst[i] = src[i]; src may equal dst, other overlaps are undefined.
 * Checks "n<=0", "src==0", "dst==0". */
void ZEBAPI zebsbCopy(const float* src, float* dst, int32_t n);
/* As zebsbCopy for complex vectors. */
void ZEBAPI zebcbCopy(const FloatComplex* src, FloatComplex* dst, int32_t n);

/* ---- Arithmetic: in place on dst ----------------------------------------
 * The real-vector results are the correctly rounded float of the exact
 * result under the default rounding, in every tier. */

/* dst[i] += val. Checks "n<=0", "dst==0". */
void ZEBAPI zebsbAdd1(float val, float* dst, int32_t n);
/* dst[i] -= val. Checks "n<=0", "dst==0". */
void ZEBAPI zebsbSub1(float val, float* dst, int32_t n);
/* dst[i] *= val. Checks "n<=0", "dst==0". */
void ZEBAPI zebsbMpy1(float val, float* dst, int32_t n);
/* dst[i] -= val[i]; val may equal dst. Checks "n<=0", "val==0", "dst==0". */
void ZEBAPI zebsbSub2(const float* val, float* dst, int32_t n);
/* dst[i] *= src[i]; src may equal dst. Checks "n<=0", "src==0", "dst==0". */
void ZEBAPI zebsbMpy2(const float* src, float* dst, int32_t n);
/* dst[i] *= src[i] (complex product). Tier 0 rounds each part once; the SSE
 * tiers round each product, so the last bits can differ.
 * Checks "n<=0", "src==0", "dst==0". */
void ZEBAPI zebcbMpy2(const FloatComplex* src, FloatComplex* dst, int32_t n);
/* a + b. */
FloatComplex ZEBAPI zebcAdd(FloatComplex a, FloatComplex b);
/* a * b, each part rounded once; the same bits in every tier. */
FloatComplex ZEBAPI zebcMpy(FloatComplex a, FloatComplex b);

/* ---- FFT ----------------------------------------------------------------
 * In-place transform of n = 2^order samples (order 0..31):
 *   forward X[k] = sum x[j] e^(-2 pi i jk/n),
 *   inverse x[j] = (1/n) sum X[k] e^(+2 pi i jk/n) (unscaled with FFT_NO_SCALE).
 * Tables are built on a thread's first call for an order and cached in that
 * thread until FFT_RELEASE (or the thread ends). Checks, in order: "order<0",
 * "order>31", then the tables ("No working Twd memory", status -4), then
 * "samps==0", the direction bits and the order-bit conflicts. */
void ZEBAPI zebcFft(FloatComplex* samps, int32_t order, int32_t flags);

/* ---- Spectrum helpers --------------------------------------------------- */

/* mag[k] = |src[k]|; mag may start at src. Up to 128 samples the x87 sum of
 * squares is rooted directly (identical in every tier); longer vectors go
 * through 128-sample blocks whose squares are rounded to float first (so
 * |z| >= 2^64 gives +inf there). Checks "length<=0", "mag==0", "src==0". */
void ZEBAPI zebcbMag(const FloatComplex* src, float* mag, int32_t length);
/* Multiplies buffer by the symmetric Hann window 0.5 - 0.5 cos(2 pi k/(n-1)).
 * Checks "Null pointer to buffer", "Bad number of items" (n <= 2). */
void ZEBAPI zebcWinHann(FloatComplex* buffer, int32_t n);

/* ---- Elementary functions, in place ------------------------------------ */

/* src[i] = log10(src[i]): negative -> NaN, +0 -> -inf, +inf -> +inf, NaN ->
 * NaN. -0 gives NaN in the four-element loops and -inf per element; positive
 * subnormals give their logarithm except per element in tier 0 (-inf). Tier 0
 * leaves the last len mod 4 elements to the per-element method, the SSE
 * tiers the first len mod 4. Checks "len<=0", "src==0". */
void ZEBAPI zebsbLg1(float* src, int32_t len);
/* vec[i] = e^vec[i]; -inf -> +0, +inf -> +inf. The SSE tiers saturate from
 * 87.1 (+inf) and -87.34 (+0) and give exactly 1.0 for |x| <= 1e-8; a NaN
 * gives +0 in tier 0, and in the SSE tiers +inf (sign bit clear) or +0 (set).
 * Checks "len<=0", "vec==0". */
void ZEBAPI zebsbExp1(float* vec, int32_t len);

/* ---- Thresholds and extrema -------------------------------------------- */

/* Clamps vec against thresh: THRESH_LT floors, any other relOp ceils. A
 * replaced element gets thresh's exact bits. NaN handling differs by tier.
 * Checks "len<=0", "vec==0". */
void ZEBAPI zebsbThresh1(float* vec, int32_t len, float thresh, int32_t relOp);
/* As zebsbThresh1 for 16-bit integers; only the low 16 bits of thresh's
 * cell count. */
void ZEBAPI zebwbThresh1(int16_t* vec, int32_t len, int16_t thresh, int32_t relOp);
/* The largest / smallest element (0.0 after a reported check failure).
 * Checks "len<=0", "vec==0". */
float ZEBAPI zebsMax(const float* vec, int32_t len);
float ZEBAPI zebsMin(const float* vec, int32_t len);

/* ---- Float-to-integer conversion --------------------------------------- */

/* Converts len floats to packed intBits-bit integers (8, 16, 32) under the
 * rounding bit of flags. All five checks run and report ("len<=0", "src==0",
 * "dst==0", "Invalid size of an integer", "Invalid conversion flag").
 * Out-of-range elements get the nearer limit with CVRT_SATURATE, an undefined
 * value otherwise, and are reported with CVRT_REPORT_OVERFLOW (tier 0 once
 * per element, the SSE tiers once per call). src and dst must not overlap. */
void ZEBAPI zebsbFloatToInt(const float* src, void* dst, int32_t len,
                            int32_t intBits, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* HALVOZEB_H */
