/*
 * Decides whether the recorded outcome of a call is acceptable and returns a message for the first
 * mismatch, or an empty string. checkOutcome compares reports and status with the argument model,
 * then the source vector, and only then hands the results to the judge for the operation. The
 * judges share a Judge object that keeps the first failure, and they compare either exact bits or
 * a distance from a double-precision reference. Where the tiers are known to behave differently,
 * the expected value depends on the tier. checkAgreement compares two outcomes of one call
 * directly where those references leave room for differences.
 */
#include "oracles.h"

#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <complex>

#include "bit_reversal.h"
#include "reference_dft.h"
#include "ulp.h"
#include "checks.h"
#include "bit_patterns.h"
#include "stats.h"

namespace zebfuzz {

namespace {

float F(uint32_t b) { return zebtest::fromBits(b); }
uint32_t B(float v) { return zebtest::bits(v); }
// Without the sign, a NaN is a pattern above that of infinity: 0x7F800001 is one, 0x7F800000 is
// not.
bool isNaNBits(uint32_t b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }
constexpr uint32_t kPlusInf = 0x7F800000u, kMinusInf = 0xFF800000u, kOne = 0x3F800000u;

std::string format(const char* fmt, ...) {
    // Longer text is cut at 1023 characters, still terminated. Callers append report lists to the
    // returned string instead of passing them through here.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

bool isSse(int tier) { return tier == 4 || tier == 5; }

// Distance of `got` from `ref` in ulps of the float format; NaN matches NaN,
// and overflow to infinity counts as close when the reference lies within
// `tol` ulps of the largest float.
double ulpError(float got, double ref, double tol) {
    if (isnan(got) || isnan(ref)) return isnan(got) && isnan(ref) ? 0 : INFINITY;
    // An infinite reference asks for the same infinity; a large finite value does not count as
    // close.
    if (isinf(ref)) return got == static_cast<float>(ref) ? 0 : INFINITY;
    if (isinf(got)) {
        if (signbit(got) != signbit(ref)) return INFINITY;
        return fabs(ref) >= FLT_MAX - tol * zebtest::floatSpacing(FLT_MAX) ? 0 : INFINITY;
    }
    // The reference has no float spacing of its own beyond the largest float, so the distance is
    // measured in the spacing found there.
    if (fabs(ref) > FLT_MAX) return fabs(static_cast<double>(got) - ref) / zebtest::floatSpacing(FLT_MAX);
    return zebtest::ulpError(got, ref);
}

// Collects the verdict on one outcome. It holds references to the call and the outcome, so both
// must outlive it. An empty message means that no check has failed.
class Judge {
  public:
    Judge(const Call& call, int tier, const Outcome& outcome)
        : call_(call), tier_(tier), outcome_(outcome) {}
    bool failed() const { return !message_.empty(); }
    const std::string& message() const { return message_; }

    // Only the first failure is stored, so judges may go on through the remaining elements without
    // losing the earliest cause.
    void fail(const std::string& what) {
        if (message_.empty())
            message_ = format("%s tier %d placement %d (len %d): ", opName(call_.op), tier_,
                              outcome_.placement, call_.len) + what;
    }
    // One float element against a wanted bit pattern.
    void bitsAt(size_t i, uint32_t input, uint32_t got, uint32_t want) {
        // Patterns are compared, not values, so +0 and -0 differ and a NaN must match in sign and
        // payload.
        if (got != want)
            fail(format("index %zu input 0x%08x (%g): got 0x%08x (%g), expected 0x%08x (%g)", i,
                        input, F(input), got, F(got), want, F(want)));
    }
    // Bits, or any NaN when the wanted value is a NaN.
    void valueAt(size_t i, uint32_t input, uint32_t got, uint32_t want) {
        if (isNaNBits(want)) {
            if (!isNaNBits(got))
                fail(format("index %zu input 0x%08x (%g): got 0x%08x (%g), expected a NaN", i,
                            input, F(input), got, F(got)));
            return;
        }
        bitsAt(i, input, got, want);
    }
    int tier() const { return tier_; }
    void ulpsAt(size_t i, uint32_t input, uint32_t got, double ref, double tol, Op stat) {
        const double err = ulpError(F(got), ref, tol);
        // Recorded before the verdict, so the statistics include the errors that fail.
        noteUlps(stat, tier_, err);
        // Written as a negated comparison so that a NaN error fails as well. The same form is used
        // for the other bounds here.
        if (!(err <= tol))
            fail(format("index %zu input 0x%08x (%.9g): got 0x%08x (%.9g), reference %.17g "
                        "(%.3g ulp, bound %g)",
                        i, input, F(input), got, F(got), ref, err, tol));
    }
    void within(size_t i, const char* part, double input, double got, double ref, double bound) {
        // A NaN result makes the difference NaN and fails. A NaN reference would fail every
        // result, so callers sort those cases out first.
        if (!(fabs(got - ref) <= bound))
            fail(format("index %zu %s input %.9g: got %.9g, reference %.17g (bound %.3g)", i, part,
                        input, got, ref, bound));
    }

  private:
    const Call& call_;
    int tier_;
    const Outcome& outcome_;
    std::string message_;
};

// ---- Reports -------------------------------------------------------------------

std::string describe(const std::vector<Report>& reports) {
    std::string text;
    // Null strings are replaced because passing a null pointer for %s is undefined.
    for (const Report& r : reports)
        text += format("[%d %s \"%s\" %s:%d] ", r.status, r.funcName ? r.funcName : "(null)",
                       r.condition ? r.condition : "(null)", r.sourceUnit ? r.sourceUnit : "(null)",
                       r.line);
    return text.empty() ? "none" : text;
}

// A null pointer matches nothing, not even another null.
bool sameText(const char* a, const char* b) { return a != nullptr && b != nullptr && !strcmp(a, b); }

// A null cond accepts any condition text and leaves that test to the caller. The line number only
// has to be positive, so the expected reports need not follow edits to the library's source.
bool reportIs(const Report& r, const char* func, const char* unit, int32_t status, const char* cond) {
    return r.status == status && sameText(r.funcName, func) && sameText(r.sourceUnit, unit) &&
           (cond == nullptr || sameText(r.condition, cond)) && r.line > 0;
}

void judgeArgumentReports(Judge& judge, const CheckModel& model, const Outcome& outcome) {
    // Equal counts come first: the loop runs only while match holds, so it cannot index past the
    // recorded reports. The order of the reports has to agree as well.
    bool match = outcome.reports.size() == model.reports.size();
    for (size_t i = 0; match && i < model.reports.size(); ++i)
        match = reportIs(outcome.reports[i], model.funcName, model.sourceUnit,
                         model.reports[i].status, model.reports[i].condition);
    if (!match) {
        std::string want;
        for (const ExpectedReport& e : model.reports)
            want += format("[%d %s \"%s\" %s] ", e.status, model.funcName, e.condition,
                           model.sourceUnit);
        judge.fail("reports " + describe(outcome.reports) + " expected " +
                   (want.empty() ? "none" : want));
    }
}

// ---- Fill, copy, arithmetic ----------------------------------------------------------

void judgeFillCopy(Judge& j, const Call& c, const Outcome& o) {
    for (size_t i = 0; i < c.a.size(); ++i) {
        uint32_t want = 0;
        switch (c.op) {
            case Op::SbSet: want = c.scalarA; break;
            case Op::CbSet: want = i % 2 ? c.scalarB : c.scalarA; break;
            case Op::CbZero: want = 0; break;
            // An aliased copy must leave the vector as it was. `b` still holds generated data in
            // that case, but it does not describe the buffer the call used.
            default: want = c.alias ? c.a[i] : c.b[i]; break;
        }
        j.bitsAt(i, c.a[i], o.a[i], want);
    }
}

void judgeRealArithmetic(Judge& j, const Call& c, const Outcome& o) {
    for (size_t i = 0; i < c.a.size(); ++i) {
        const double x = F(c.a[i]);
        // With aliasing both operands are the same element, so SbSub2 expects x - x and SbMpy2
        // expects x * x.
        const double v = c.op == Op::SbSub2 || c.op == Op::SbMpy2 ? F(c.alias ? c.a[i] : c.b[i])
                                                                 : F(c.scalarA);
        double r = 0;
        switch (c.op) {
            case Op::SbAdd1: r = x + v; break;
            case Op::SbSub1:
            case Op::SbSub2: r = x - v; break;
            default: r = x * v; break;
        }
        // Double holds the exact product and rounds sums once; rounding that
        // to float gives the correctly rounded single result.
        j.valueAt(i, c.a[i], o.a[i], B(static_cast<float>(r)));
    }
}

// Complex product of one element against the double reference: tier 0 rounds
// each part once, the SSE tiers each product too.
void judgeComplexProduct(Judge& j, size_t i, float ar, float ai, float br, float bi, float gotRe,
                         float gotIm) {
    // Elements with a NaN or infinite part are not judged, since the bounds below mean nothing for
    // them.
    if (!isfinite(ar) || !isfinite(ai) || !isfinite(br) || !isfinite(bi)) return;
    const double p1 = double(ar) * br, p2 = double(ai) * bi, p3 = double(ar) * bi,
                 p4 = double(ai) * br;
    // The margin below the largest float skips products and sums that could overflow in one method
    // of rounding and stay finite in another.
    const double big = FLT_MAX * (1 - 0x1p-20);
    if (fabs(p1) > big || fabs(p2) > big || fabs(p3) > big || fabs(p4) > big) return;
    const double re = p1 - p2, im = p3 + p4;
    if (fabs(re) > big || fabs(im) > big) return;
    // The bound scales with the products, not with their difference. When p1 and p2 are both 1 the
    // real part cancels to 0, yet an error of up to 2^-21 is still accepted. The last term, four
    // times the smallest subnormal, covers rounding near zero.
    j.within(i, "re", ar, gotRe, re, 0x1p-22 * (fabs(p1) + fabs(p2)) + 0x1p-147);
    j.within(i, "im", ai, gotIm, im, 0x1p-22 * (fabs(p3) + fabs(p4)) + 0x1p-147);
}

void judgeCbMpy2(Judge& j, const Call& c, const Outcome& o) {
    // An aliased call multiplies each element by itself.
    const auto& src = c.alias ? c.a : c.b;
    for (size_t k = 0; k + 1 < c.a.size(); k += 2)
        judgeComplexProduct(j, k / 2, F(c.a[k]), F(c.a[k + 1]), F(src[k]), F(src[k + 1]),
                            F(o.a[k]), F(o.a[k + 1]));
}

void judgeScalarComplex(Judge& j, const Call& c, const Outcome& o) {
    const float ar = F(c.a[0]), ai = F(c.a[1]), br = F(c.a[2]), bi = F(c.a[3]);
    if (c.op == Op::CAdd) {
        j.valueAt(0, c.a[0], o.result[0], B(static_cast<float>(double(ar) + br)));
        j.valueAt(1, c.a[1], o.result[1], B(static_cast<float>(double(ai) + bi)));
        return;
    }
    judgeComplexProduct(j, 0, ar, ai, br, bi, F(o.result[0]), F(o.result[1]));
    // a*b and b*a form the same products and the same sums.
    for (int part = 0; part < 2; ++part) {
        // Results 0 and 1 hold a*b, results 2 and 3 hold b*a. They must agree bit for bit, except
        // that two NaNs may differ.
        const uint32_t ab = o.result[part], ba = o.result[2 + part];
        if (ab != ba && !(isNaNBits(ab) && isNaNBits(ba)))
            j.fail(format("zebcMpy(a,b) part %d = 0x%08x but zebcMpy(b,a) = 0x%08x", part, ab, ba));
    }
}

// ---- FFT -----------------------------------------------------------------------------

using cd = std::complex<double>;

using zebtest::reverseBits;

// Transform of the call's input as the flags ask; false when the data is not
// fit for a bounded comparison (non-finite or near overflow).
bool fftReference(const Call& c, std::vector<cd>& out) {
    // c.a must hold 2^order complex points. countA provides them only for orders 0 to 14, so a
    // call with another order must not get this far.
    const int order = c.order;
    const size_t n = size_t{1} << order;
    std::vector<cd> x(n);
    for (size_t p = 0; p < n; ++p) {
        const float re = F(c.a[2 * p]), im = F(c.a[2 * p + 1]);
        // With inputs up to 1e30, summing the 16384 points of order 14 gives about 1.6e34 per
        // term, still far below the largest float.
        if (!isfinite(re) || !isfinite(im) || fabs(re) > 1e30 || fabs(im) > 1e30) return false;
        // Flag 64 marks bit-reversed input. At order 3 the point stored at position 1 belongs to
        // index 4, binary 001 turned into 100.
        const size_t j = c.flags & 64 ? reverseBits(static_cast<unsigned>(p), order) : p;
        x[j] = cd(re, im);
    }
    const bool inverse = (c.flags & 2) != 0;
    zebtest::radix2Dft(x, inverse ? +1 : -1);
    // Only the inverse is scaled by 1/n, and flag 16 turns that off.
    const double scale = inverse && !(c.flags & 16) ? 1.0 / static_cast<double>(n) : 1.0;
    out.assign(n, cd());
    for (size_t p = 0; p < n; ++p) {
        // Reversing bits twice restores the index, so the same function serves for reading the
        // input and for laying out the output.
        const size_t k = c.flags & 128 ? reverseBits(static_cast<unsigned>(p), order) : p;
        out[p] = x[k] * scale;
    }
    return true;
}

// The bound grows linearly with the number of stages: order 10 gives 68 * 2^-24, about 4.1e-6.
double fftTolerance(int order) { return 0x1p-24 * (6.0 * order + 8.0); }

// Root-mean-square distance of an output from a reference, relative to the
// reference's energy.
double relativeRms(const std::vector<uint32_t>& got, const std::vector<cd>& ref, double* energy) {
    double err = 0, e = 0;
    for (size_t p = 0; p < ref.size(); ++p) {
        const cd g(F(got[2 * p]), F(got[2 * p + 1]));
        err += std::norm(g - ref[p]);
        e += std::norm(ref[p]);
    }
    *energy = e;
    // Keeps an all-zero reference from dividing by zero: a zero output then gives 0, and an output
    // of ordinary size a huge ratio. A NaN in the output makes the result NaN, which the callers'
    // negated comparisons reject.
    const double floor = static_cast<double>(ref.size()) * 0x1p-240;
    return sqrt(err) / sqrt(e + floor);
}

void judgeFft(Judge& j, int tier, const Call& c, const Outcome& o) {
    if (c.order == 0) {  // one point: unchanged in either direction
        for (size_t i = 0; i < 2; ++i) j.bitsAt(i, c.a[i], o.a[i], c.a[i]);
        return;
    }
    std::vector<cd> ref;
    // Data that fftReference declines passes without a verdict on its values.
    if (!fftReference(c, ref)) return;
    double energy;
    const double rel = relativeRms(o.a, ref, &energy);
    noteRelative(Op::CFft, tier, rel);
    if (!(rel <= fftTolerance(c.order))) {
        size_t worst = 0, nonFinite = 0;
        double worstErr = -1;
        for (size_t p = 0; p < ref.size(); ++p) {
            const cd g(F(o.a[2 * p]), F(o.a[2 * p + 1]));
            if (!isfinite(g.real()) || !isfinite(g.imag())) ++nonFinite;
            const double e = std::abs(g - ref[p]);
            // The negated test lets a NaN distance become the worst one, and the break below keeps
            // it there, since every later distance would otherwise replace a NaN.
            if (!(e <= worstErr)) worstErr = e, worst = p;
            if (isnan(e)) break;
        }
        j.fail(format("order %d flags 0x%x: relative rms error %.3g against the double-precision "
                      "transform (bound %.3g, energy %.3g); %zu non-finite outputs; worst at "
                      "position %zu: got (%.9g, %.9g), reference (%.9g, %.9g)",
                      c.order, c.flags, rel, fftTolerance(c.order), energy, nonFinite, worst,
                      F(o.a[2 * worst]), F(o.a[2 * worst + 1]), ref[worst].real(), ref[worst].imag()));
    }
}

// ---- Spectrum helpers ------------------------------------------------------------------

// The float nearest to a + b for doubles a and b. Rounding the double sum
// again can go wrong only when it lands on a midpoint between two floats;
// the error term of the sum then decides.
float roundSum(double a, double b) {
    // The two-sum algorithm: s is the rounded sum and e its exact error, so a + b equals s + e as
    // long as nothing overflows.
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    const float f = static_cast<float>(s);
    if (e == 0 || !isfinite(s) || static_cast<double>(f) == s) return f;
    // f and other are the two floats on either side of s.
    const float other = static_cast<double>(f) < s ? nextafterf(f, INFINITY) : nextafterf(f, -INFINITY);
    if ((static_cast<double>(f) + static_cast<double>(other)) / 2 != s) return f;
    // Take a = 1 + 2^-24 and b = 2^-80. s is 1 + 2^-24, midway between 1 and 1 + 2^-23, and the
    // conversion picks the even 1. But e is 2^-80, so the true sum lies above the midpoint and the
    // upper neighbour is returned.
    return (e > 0) == (static_cast<double>(other) > static_cast<double>(f)) ? other : f;
}

void judgeMag(Judge& j, const Call& c, const Outcome& o) {
    const size_t n = static_cast<size_t>(c.len);
    // Full blocks of 128 are used only when n exceeds 128: n = 300 puts indices 0..255 on the
    // block path and the rest in the direct loop, while n = 128 is direct throughout.
    const size_t direct = n > 128 ? n / 128 * 128 : 0;  // first index of the direct loop
    for (size_t i = 0; i < n; ++i) {
        const float re = F(c.b[2 * i]), im = F(c.b[2 * i + 1]);
        const uint32_t got = o.a[i];
        // Tested before infinity, so a pair of an infinity and a NaN has to give a NaN.
        if (isnan(re) || isnan(im)) {
            if (!isNaNBits(got)) j.fail(format("index %zu (%g, %g): got 0x%08x, expected a NaN", i, re, im, got));
            continue;
        }
        if (isinf(re) || isinf(im)) {
            j.bitsAt(i, c.b[2 * i], got, kPlusInf);
            continue;
        }
        // Both squares are exact in double and cannot overflow there, so only the sum is rounded
        // before the root.
        const double s = double(re) * re + double(im) * im;
        if (i >= direct) {
            j.ulpsAt(i, c.b[2 * i], got, sqrt(s), 1.0, Op::CbMag);
            continue;
        }
        // Block path: the square is a float before its root is taken.
        const float sf = roundSum(double(re) * re, double(im) * im);
        // The float square can overflow or vanish although the magnitude itself fits: (1e30, 0)
        // must give infinity here and (1e-30, 0) must give 0, where the direct loop is held to the
        // true magnitude.
        if (isinf(sf) || sf == 0) {
            const uint32_t want = sf == 0 ? 0 : kPlusInf;
            if (got != want)
                j.fail(format("block path, index %zu (%.9g, %.9g) = (0x%08x, 0x%08x): square %.9g "
                              "rounds to float %g, got 0x%08x (%g), expected 0x%08x",
                              i, re, im, c.b[2 * i], c.b[2 * i + 1], s, sf, got, F(got), want));
        } else {
            const double ref = sqrt(static_cast<double>(sf));
            // (Squares in the subnormal range may differ by a unit there,
            // rounded first at the x87's precision; 2^-74 absolute covers it.)
            if (sf >= FLT_MIN) noteRelative(Op::CbMag, j.tier(), fabs(F(got) - ref) / ref);
            j.within(i, "block", re, F(got), ref, 0x1p-20 * ref + 0x1p-74);
        }
    }
}

void judgeHann(Judge& j, int tier, const Call& c, const Outcome& o) {
    const int n = c.len;
    // The SSE tiers get a much wider weight tolerance, 4e-4, for lengths up to 640. Tier 0 is held
    // to 1e-8 at each length.
    const bool shortKernel = isSse(tier) && n <= 640;
    const double tolW = shortKernel ? 4e-4 : 1e-8;
    for (int k = 0; k < n; ++k) {
        const double w = 0.5 - 0.5 * cos(2.0 * M_PI * k / (n - 1));
        const bool end = k == 0 || k == n - 1;
        for (int part = 0; part < 2; ++part) {
            const size_t i = 2 * static_cast<size_t>(k) + part;
            const uint32_t in = c.a[i], got = o.a[i];
            const float x = F(in);
            // This test has to precede the one for n == 3: there k = 1 is the middle and keeps its
            // bits, while k = 0 and k = 2 must be +0 even when the input was a NaN or an infinity.
            if (isSse(tier) && n % 2 == 1 && k == (n - 1) / 2) {
                j.bitsAt(i, in, got, in);  // the middle sample is never touched
            } else if (isSse(tier) && n == 3) {
                j.bitsAt(i, in, got, 0);  // both ends stored as +0
            } else if (isnan(x)) {
                if (!isNaNBits(got)) j.fail(format("index %zu: NaN input gave 0x%08x", i, got));
            } else if (isinf(x)) {
                // An end sample has weight 0, and 0 times infinity is a NaN. Elsewhere either an
                // infinity or a NaN is accepted.
                if (end ? !isNaNBits(got) : isfinite(F(got)))
                    j.fail(format("index %zu: infinite input gave 0x%08x (weight %g)", i, got, w));
            } else if (fabs(x) * (1 + tolW) > FLT_MAX && isinf(F(got))) {
                continue;
            } else {
                // Very small inputs, zero among them, stay out of the statistics because the ratio
                // divides by x.
                if (fabs(x) > 1e-30) noteRelative(Op::CWinHann, tier, fabs(F(got) - w * x) / fabs(x));
                // The three terms allow for the error of the weight, the rounding of the product
                // and the coarse steps of the subnormal range.
                j.within(i, "x", x, F(got), w * x,
                         tolW * fabs(x) + 0x1p-22 * fabs(w * x) + 0x1p-147);
            }
        }
    }
}

// ---- Elementary functions ---------------------------------------------------------------

constexpr double kLogUlps = 8, kExpUlps = 8;

void judgeLog(Judge& j, int tier, const Call& c, const Outcome& o) {
    const size_t n = c.a.size(), rest = n % 4;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t in = c.a[i], got = o.a[i];
        // Tells which elements are handled one at a time and not in groups of four: the first n %
        // 4 in the SSE tiers, the last n % 4 otherwise. For n = 10 that is indices 0 and 1, or 8
        // and 9. Below four elements it is all of them.
        const bool perElement = n < 4 || (isSse(tier) ? i < rest : i >= n - rest);
        const float x = F(in);
        // The order of these tests matters: a NaN can carry the sign bit, and so does -0, so both
        // must be sorted out before the general test for negative input.
        if (isnan(x)) {
            j.valueAt(i, in, got, 0xFFC00000u);
        } else if (in == 0x80000000u) {
            // A -0 gives minus infinity when handled singly but a NaN inside a group of four.
            j.valueAt(i, in, got, perElement ? kMinusInf : 0xFFC00000u);
        } else if (in >> 31) {
            j.valueAt(i, in, got, 0xFFC00000u);
        } else if (in == 0) {
            j.bitsAt(i, in, got, kMinusInf);
        } else if (isinf(x)) {
            j.bitsAt(i, in, got, kPlusInf);
        } else if (x < FLT_MIN && tier == 0 && perElement) {
            j.bitsAt(i, in, got, kMinusInf);
        } else {
            j.ulpsAt(i, in, got, log10(static_cast<double>(x)), kLogUlps, Op::SbLg1);
        }
    }
}

void judgeExp(Judge& j, int tier, const Call& c, const Outcome& o) {
    for (size_t i = 0; i < c.a.size(); ++i) {
        const uint32_t in = c.a[i], got = o.a[i], mag = in & 0x7FFFFFFFu;
        const float x = F(in);
        if (tier == 0) {
            // Tier 0 must turn a NaN into exactly +0, the same result as for minus infinity.
            if (isnan(x) || in == kMinusInf) j.bitsAt(i, in, got, 0);
            else if (in == kPlusInf) j.bitsAt(i, in, got, kPlusInf);
            else j.ulpsAt(i, in, got, exp(static_cast<double>(x)), kExpUlps, Op::SbExp1);
            // The screening below has no NaN test. A positive NaN such as 0x7FC00000 compares
            // above 0x42AE3333 as an integer and must give infinity; 0xFFC00000 has the sign bit
            // and a large magnitude, so it must give 0.
            continue;
        }
        // The SSE tiers screen on the bit pattern before any arithmetic.
        if (mag <= 0x322BCC77u) j.bitsAt(i, in, got, kOne);
        else if ((in >> 31) && mag >= 0x42AEAC4Au) j.bitsAt(i, in, got, 0);
        else if (static_cast<int32_t>(in) >= 0x42AE3333) j.bitsAt(i, in, got, kPlusInf);
        else j.ulpsAt(i, in, got, exp(static_cast<double>(x)), kExpUlps, Op::SbExp1);
    }
}

// ---- Thresholds and extrema ---------------------------------------------------------------

void judgeThresh(Judge& j, int tier, const Call& c, const Outcome& o) {
    const float t = F(c.scalarA);
    const bool floor = c.relOp == 0;
    for (size_t i = 0; i < c.a.size(); ++i) {
        const float x = F(c.a[i]);
        bool replace;
        // With a NaN element, tier 0 replaces it when flooring but keeps it when capping; the
        // other tiers replace it in both cases. Equal values matter too: for x = -0 and t = +0,
        // tier 0 keeps -0 and the others store +0.
        if (tier == 0) replace = floor ? !(x >= t) : x > t;
        else replace = floor ? !(x > t) : !(x < t);  // max(x, t) / min(x, t)
        j.bitsAt(i, c.a[i], o.a[i], replace ? c.scalarA : c.a[i]);
    }
}

void judgeThresh16(Judge& j, const Call& c, const Outcome& o) {
    // The threshold is the low half of the scalar read as signed, so 0xFFFF means -1.
    const int16_t t = static_cast<int16_t>(c.scalarA & 0xFFFF);
    for (size_t i = 0; i < c.a.size(); ++i) {
        const int16_t x = static_cast<int16_t>(c.a[i] & 0xFFFF);
        const int16_t want = c.relOp == 0 ? (x < t ? t : x) : (x > t ? t : x);
        j.bitsAt(i, c.a[i] & 0xFFFF, o.a[i] & 0xFFFF, static_cast<uint16_t>(want));
    }
}

// The SSE tiers' reduction, lane by lane, as the kernels order it; op is the
// SSE maximum or minimum with the running value first.
float sseExtreme(const std::vector<uint32_t>& v, uintptr_t addr, bool isMax) {
    // x is returned when the two are equal and when either is a NaN. A NaN therefore displaces the
    // running value and is displaced by the next element: for a maximum, 5, NaN, 2 ends at 2. This
    // is why the order of steps has to be reproduced exactly.
    auto op = [isMax](float acc, float x) { return isMax ? (acc > x ? acc : x) : (acc < x ? acc : x); };
    const size_t len = v.size();
    float A[4];
    // Each lane starts from the first element, so the vector must not be empty.
    for (float& lane : A) lane = F(v[0]);
    size_t p = 0, r = len;
    auto at = [&](size_t i) { return F(v[i]); };
    // Consumes four elements. p and r move together, so p + r stays equal to len.
    auto step4 = [&](float* acc) {
        for (int l = 0; l < 4; ++l) acc[l] = op(acc[l], at(p + l));
        p += 4;
        r -= 4;
    };
    // Folds lanes 0 with 2 and 1 with 3, then the two results, into lane 0. The other lanes are
    // stale afterwards, and only tail() may follow.
    auto reduce = [&]() {
        const float t0 = op(A[0], A[2]), t1 = op(A[1], A[3]);
        A[0] = op(t0, t1);
    };
    auto tail = [&]() {
        while (r > 0) {
            A[0] = op(A[0], at(p));
            ++p;
            --r;
        }
        return A[0];
    };
    auto address = [&](size_t i) { return addr + 4 * i; };
    // Steps of four bytes can never bring such an address to a 16-byte boundary, so no alignment
    // is attempted.
    if (addr % 4 != 0) {
        while (r >= 4) step4(A);
        reduce();
        return tail();
    }
    // Single elements go into lane 0 up to a 16-byte boundary. With the address at 20 modulo 32
    // and 40 elements, three go here, 32 in the wide loop, four in one more step and the last in
    // tail().
    while (address(p) % 16 != 0) {
        A[0] = op(A[0], at(p));
        ++p;
        // Returns without folding the lanes, since lanes 1 to 3 still hold only the first element.
        // The same holds for the early return below when fewer than four elements remain.
        if (--r == 0) return A[0];
    }
    if (address(p) % 32 == 16) {
        if (r < 4) return tail();
        step4(A);
        if (r == 0) {
            reduce();
            return tail();
        }
    }
    if (r >= 16) {
        float acc[4][4];
        // All four accumulators start from the current lanes, so what was gathered while aligning
        // is carried into each of them.
        for (auto& lanes : acc) memcpy(lanes, A, sizeof A);
        while (r >= 16) {
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) acc[k][l] = op(acc[k][l], at(p + 4 * k + l));
            p += 16;
            r -= 16;
        }
        for (int l = 0; l < 4; ++l) {
            // Accumulators 0 and 2 are joined first, then 1 and 3. The pairing is visible in the
            // result when NaNs or zeros of both signs occur.
            const float a0 = op(acc[0][l], acc[2][l]), a1 = op(acc[1][l], acc[3][l]);
            A[l] = op(a0, a1);
        }
    }
    while (r >= 4) step4(A);
    reduce();
    return tail();
}

void judgeExtreme(Judge& j, int tier, const Call& c, const Outcome& o) {
    const bool isMax = c.op == Op::SMax;
    float want;
    if (tier == 0) {
        want = F(c.a[0]);
        // The two scalar loops treat NaNs differently. The maximum ignores them unless the first
        // element is one, which then stays. The minimum takes a NaN and replaces it with whatever
        // follows: 1, NaN, 5 gives 5.
        for (size_t i = isMax ? 0 : 1; i < c.a.size(); ++i) {
            const float x = F(c.a[i]);
            if (isMax ? x > want : !(x >= want)) want = x;
        }
    } else {
        // The address is needed because alignment decides how the elements are grouped.
        want = sseExtreme(c.a, o.addrA, isMax);
    }
    if (o.result[0] != B(want))
        j.fail(format("result 0x%08x (%g), expected 0x%08x (%g) (vector at 0x%zx)", o.result[0],
                      F(o.result[0]), B(want), want, static_cast<size_t>(o.addrA)));
}

// ---- Float-to-integer conversion -----------------------------------------------------------

constexpr const char* kExceeds = "A float exceeds an integer";
constexpr const char* kNegative = "A negative float cannot be converted to unsigned";

void judgeFloatToInt(Judge& j, int tier, const Call& c, const Outcome& o) {
    const bool isUnsigned = (c.flags & 0x800) != 0, saturate = (c.flags & 0x1000) != 0,
               reportFlag = (c.flags & 0x2000) != 0;
    const int bitsWide = c.intBits;
    // Limits are held in double because 4294967295, the largest unsigned 32-bit value, has no
    // exact float.
    const double lo = isUnsigned ? 0.0 : -ldexp(1.0, bitsWide - 1);
    const double hi = isUnsigned ? ldexp(1.0, bitsWide) - 1 : ldexp(1.0, bitsWide - 1) - 1;
    // 32 bits is handled apart because shifting a 32-bit one by 32 is undefined.
    const uint32_t mask = bitsWide == 32 ? 0xFFFFFFFFu : (1u << bitsWide) - 1;
    const int mode = c.flags & 0x780;

    struct Expected {
        const char* text;
        bool optional;  // NaN elements: the report is the implementation's choice
    };
    std::vector<Expected> perElement;
    size_t outOfRange = 0, nans = 0;
    for (size_t i = 0; i < c.b.size(); ++i) {
        const float x = F(c.b[i]);
        const uint32_t got = o.a[i] & mask;
        // The stored value for a NaN is not judged; only its possible report is remembered.
        if (isnan(x)) {
            ++nans;
            perElement.push_back({nullptr, true});
            continue;
        }
        const double d = x;
        double r;
        switch (mode) {
            // nearbyint follows the current rounding mode, by default nearest with ties to even,
            // so 2.5 becomes 2.
            case 0x80: r = nearbyint(d); break;
            case 0x100: r = trunc(d); break;
            case 0x200: r = floor(d); break;
            default: r = ceil(d); break;
        }
        // The range is tested after rounding: for signed 8 bits, 127.4 is fine when rounded to
        // nearest but becomes 128 with ceil and is out of range.
        if (r >= lo && r <= hi) {
            // Going through int64_t covers both negative values and unsigned ones above 2^31. The
            // mask then gives the stored form, 0xFF for -1 in 8 bits.
            const uint32_t want = static_cast<uint32_t>(static_cast<int64_t>(r)) & mask;
            if (got != want)
                j.fail(format("index %zu input 0x%08x (%.9g) flags 0x%x intBits %d: got 0x%x, "
                              "expected 0x%x", i, c.b[i], x, c.flags, bitsWide, got, want));
            continue;
        }
        ++outOfRange;
        perElement.push_back({isUnsigned && r < 0 && tier == 0 ? kNegative : kExceeds, false});
        uint32_t want;
        if (saturate) want = static_cast<uint32_t>(static_cast<int64_t>(r < lo ? lo : hi)) & mask;
        else if (tier == 0) want = c.a[i] & mask;  // left as it was
        else continue;                             // whatever the hardware stored
        if (got != want)
            j.fail(format("index %zu input 0x%08x (%.9g) out of range, flags 0x%x intBits %d: got "
                          "0x%x, expected 0x%x", i, c.b[i], x, c.flags, bitsWide, got, want));
    }

    // Range reports.
    const auto& reps = o.reports;
    bool ok = true;
    for (const Report& r : reps)
        ok = ok && reportIs(r, "zebsbFloatToInt", "zebcvrts", -5, nullptr) &&
             (sameText(r.condition, kExceeds) || sameText(r.condition, kNegative));
    if (!reportFlag) {
        ok = ok && reps.empty();
    } else if (tier == 0) {
        // One per element in index order; NaN elements may or may not report.
        size_t mandatoryLeft = outOfRange, k = 0;
        for (const Expected& e : perElement) {
            if (!ok) break;
            if (e.optional) {
                // A NaN claims a report only if more are left than the out-of-range elements still
                // need. With one NaN before one overflow, a single report is left for the
                // overflow, while of two reports the NaN takes the first.
                if (k < reps.size() && reps.size() - k > mandatoryLeft) ++k;
                continue;
            }
            ok = k < reps.size() && sameText(reps[k].condition, e.text);
            ++k;
            --mandatoryLeft;
        }
        // A report that no element accounts for is a failure too.
        ok = ok && k == reps.size();
    } else {
        // The other tiers report at most once per call, however many elements are out of range. A
        // call with NaNs but nothing out of range may give one report or none.
        const size_t want = outOfRange > 0 ? 1 : 0;
        ok = ok && (reps.size() == want || (nans > 0 && want == 0 && reps.size() == 1)) &&
             (reps.empty() || sameText(reps[0].condition, kExceeds));
    }
    if (!ok)
        j.fail(format("flags 0x%x intBits %d, %zu out of range, %zu NaN: reports ", c.flags,
                      bitsWide, outOfRange, nans) + describe(reps));
    // Derived from the reports actually made. Unlike the other operations, a conversion without
    // reports must set the status to 0 and not keep the earlier one.
    const int32_t wantStatus = reps.empty() ? 0 : -5;
    if (o.statusAfter != wantStatus)
        j.fail(format("status %d after the call, expected %d", o.statusAfter, wantStatus));
}

}  // namespace

std::string checkOutcome(const Call& call, int tier, const Outcome& o) {
    Judge j(call, tier, o);
    const CheckModel model = modelChecks(call);
    // A conversion that passes its argument checks can still report range errors, so its reports
    // and status are left to judgeFloatToInt.
    const bool conversion = call.op == Op::SbFloatToInt && model.reports.empty();
    if (!conversion) {
        judgeArgumentReports(j, model, o);
        // With several reports the last one decides the status; with none the earlier status must
        // survive.
        const int32_t wantStatus = model.reports.empty() ? o.statusBefore : model.reports.back().status;
        if (call.op == Op::SbFloatToInt) {
            if (o.statusAfter != -5) j.fail(format("status %d after failed checks", o.statusAfter));
        } else if (o.statusAfter != wantStatus) {
            j.fail(format("status %d after the call, expected %d", o.statusAfter, wantStatus));
        }
    }
    // Wrong reports or status end the judgement here, before any output is looked at.
    if (j.failed()) return j.message();

    // The read-only vectors keep their contents.
    if (!call.alias)
        for (size_t i = 0; i < call.b.size(); ++i)
            if (o.b[i] != call.b[i]) {
                j.fail(format("source element %zu changed from 0x%08x to 0x%08x", i, call.b[i], o.b[i]));
                return j.message();
            }
    if (model.untouched) {
        if (call.op == Op::CbMag && call.alias)  // one buffer holds the source
            for (size_t i = 0; i < call.b.size(); ++i) j.bitsAt(i, call.b[i], o.b[i], call.b[i]);
        else
            for (size_t i = 0; i < call.a.size(); ++i) j.bitsAt(i, call.a[i], o.a[i], call.a[i]);
        if ((call.op == Op::SMax || call.op == Op::SMin) && F(o.result[0]) != 0.0f)
            j.fail(format("result 0x%08x after a failed check, expected 0.0", o.result[0]));
        // The judges below rely on valid arguments. judgeMag, for one, converts len to size_t,
        // which would turn a negative length into a huge count.
        return j.message();
    }
    switch (call.op) {
        case Op::SbSet: case Op::CbSet: case Op::CbZero: case Op::SbCopy: case Op::CbCopy:
            judgeFillCopy(j, call, o);
            break;
        case Op::SbAdd1: case Op::SbSub1: case Op::SbMpy1: case Op::SbSub2: case Op::SbMpy2:
            judgeRealArithmetic(j, call, o);
            break;
        case Op::CbMpy2: judgeCbMpy2(j, call, o); break;
        case Op::CAdd: case Op::CMpy: judgeScalarComplex(j, call, o); break;
        case Op::CFft: judgeFft(j, tier, call, o); break;
        case Op::CbMag: judgeMag(j, call, o); break;
        case Op::CWinHann: judgeHann(j, tier, call, o); break;
        case Op::SbLg1: judgeLog(j, tier, call, o); break;
        case Op::SbExp1: judgeExp(j, tier, call, o); break;
        case Op::SbThresh1: judgeThresh(j, tier, call, o); break;
        case Op::WbThresh1: judgeThresh16(j, call, o); break;
        case Op::SMax: case Op::SMin: judgeExtreme(j, tier, call, o); break;
        case Op::SbFloatToInt: judgeFloatToInt(j, tier, call, o); break;
        default: break;  // allocators and version are judged while they run
    }
    return j.message();
}

std::string checkAgreement(const Call& call, int tierX, const Outcome& x, int tierY,
                           const Outcome& y) {
    if (!modelChecks(call).reports.empty() && call.op != Op::SbFloatToInt) return "";
    // Two NaNs count as equal whatever their sign and payload.
    auto differ = [](uint32_t p, uint32_t q) { return p != q && !(isNaNBits(p) && isNaNBits(q)); };
    auto mismatch = [&](size_t i, uint32_t p, uint32_t q) {
        return format("%s (len %d): tier %d placement %d gives 0x%08x (%g) at index %zu, tier %d "
                      "placement %d gives 0x%08x (%g)",
                      opName(call.op), call.len, tierX, x.placement, p, F(p), i, tierY, y.placement,
                      q, F(q));
    };
    switch (call.op) {
        case Op::CMpy:  // one x87 method in every tier
            for (size_t i = 0; i < 2; ++i)
                if (differ(x.result[i], y.result[i])) return mismatch(i, x.result[i], y.result[i]);
            return "";
        case Op::CbMag: {  // the direct loop is the same code in every tier
            const size_t n = static_cast<size_t>(call.len);
            // Starts where the block path ends; results from full blocks are left to judgeMag.
            for (size_t i = n > 128 ? n / 128 * 128 : 0; i < n; ++i)
                if (differ(x.a[i], y.a[i])) return mismatch(i, x.a[i], y.a[i]);
            return "";
        }
        case Op::CWinHann:
        case Op::SbLg1:
        case Op::SbExp1:
        case Op::CbMpy2:
            // Alignment decides only the form of the loads and stores.
            if (tierX != tierY || call.nullA) return "";
            // Reached only for two placements in the same tier, whose results must match bit for
            // bit apart from NaNs.
            for (size_t i = 0; i < x.a.size(); ++i)
                if (differ(x.a[i], y.a[i])) return mismatch(i, x.a[i], y.a[i]);
            return "";
        case Op::CFft: {
            // Tier 0 is the common yardstick, so two other tiers are not compared with each other.
            // Order 0 is left out because judgeFft already demands unchanged bits.
            if (tierX == tierY || (tierX != 0 && tierY != 0) || call.order <= 0 ||
                !modelChecks(call).reports.empty() || modelChecks(call).untouched)
                return "";
            std::vector<cd> ref;
            // The reference serves only to reject unfit data and to give the number of points. The
            // comparison itself is against the output of tier 0.
            if (!fftReference(call, ref)) return "";
            const Outcome& zero = tierX == 0 ? x : y;
            const Outcome& other = tierX == 0 ? y : x;
            std::vector<cd> base(ref.size());
            for (size_t p = 0; p < ref.size(); ++p)
                base[p] = cd(F(zero.a[2 * p]), F(zero.a[2 * p + 1]));
            double energy;
            const double rel = relativeRms(other.a, base, &energy);
            // Each tier may stray from the true transform by one tolerance, so the two may lie
            // about twice that apart.
            if (!(rel <= 2 * fftTolerance(call.order)))
                return format("zebcFft order %d flags 0x%x: tier %d differs from tier 0 by a "
                              "relative rms %.3g (bound %.3g)",
                              call.order, call.flags, tierX == 0 ? tierY : tierX, rel,
                              2 * fftTolerance(call.order));
            return "";
        }
        default: return "";  // exact references already bind every tier to the same bits
    }
}

}  // namespace zebfuzz
