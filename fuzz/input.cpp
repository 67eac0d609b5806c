/*
 * Turns an arbitrary byte string into at most kMaxCalls calls whose arguments and vector contents
 * follow from those bytes alone, so equal input gives equal calls. decodeCalls reads the fixed
 * fields in order through a cursor, and small decoders map them to lengths, orders and sizes, some
 * of them deliberately invalid. The count functions then size the vectors, which is why op, len,
 * order and intBits must be set first. A generator seeded by the record fills the vectors, and
 * explicit elements overwrite single positions last. The two palettes are built on first use and
 * shared by all decoders.
 */
#include "input.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "bit_patterns.h"

namespace zebfuzz {

namespace {

uint32_t bitsOf(float value) { return zebtest::bits(value); }
float floatOf(uint32_t b) { return zebtest::fromBits(b); }

// The SplitMix64 generator. The state moves by a fixed odd step, so a zero seed works as well as
// another. Each draw advances it, so adding or dropping a draw changes all the data that follows.
struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be 0, because it is the divisor.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // The top 53 bits scaled by 2^-53 fill a double exactly, which gives a value in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

// A forward cursor over bytes it does not own. Past the end it yields zeros and stays put, so pos_
// cannot exceed size_ and left() cannot wrap around.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t left() const { return size_ - pos_; }
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() {
        // Reading this half in a statement of its own fixes which two bytes become the low 16
        // bits.
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The integer limits of every conversion target and their neighbours; the
// conversion data places values at and half a unit around them.
const double kIntegerEdges[] = {
    -2147483904.0, -2147483648.0, -2147483520.0, -65536.0, -32769.0, -32768.0, -32767.0,
    -256.0, -129.0, -128.0, -127.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0, 126.0, 127.0,
    128.0, 254.0, 255.0, 256.0, 32766.0, 32767.0, 32768.0, 65534.0, 65535.0, 65536.0,
    2147483520.0, 2147483648.0, 2147483904.0, 3000000000.0, 4294967040.0, 4294967296.0,
    4294967808.0};
// Added to an edge in double and then rounded to float, so they survive only near small edges: 255
// + 0.5 stays 255.5, while 2147483648 + 0.5 falls back to 2147483648.
const double kFractions[] = {0.0, 0.5, -0.5, 0.25, -0.25, 0.75, -0.75, 0.9, -0.9, 0.01, -0.01};

std::vector<uint32_t> buildPalette() {
    std::vector<uint32_t> p = {
        // NaNs of both signs, quiet and signalling, with payloads
        0x7FC00000, 0xFFC00000, 0x7F800001, 0xFF800001, 0x7FFFFFFF, 0xFFFFFFFF, 0x7FC12345,
        0xFFA00001, 0x7FB00000, 0xFFC00001,
        // zeros, infinities, subnormals and the ends of the normal range
        0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x00000001, 0x80000001, 0x007FFFFF,
        0x807FFFFF, 0x00400000, 0x80400000, 0x00800000, 0x80800000, 0x00800001, 0x7F7FFFFF,
        0xFF7FFFFF, 0x7F7FFFFE,
        // exponential screening: tiny, overflow, underflow, each +-1 unit
        0x322BCC76, 0x322BCC77, 0x322BCC78, 0xB22BCC76, 0xB22BCC77, 0xB22BCC78, 0x42AE3332,
        0x42AE3333, 0x42AE3334, 0xC2AE3332, 0xC2AE3333, 0xC2AE3334, 0x42AEAC49, 0x42AEAC4A,
        0x42AEAC4B, 0xC2AEAC49, 0xC2AEAC4A, 0xC2AEAC4B,
        // logarithm reduction thresholds (single and double forms) at two exponents
        0x3F3504F1, 0x3F3504F2, 0x3F3504F3, 0x3F3504F0, 0x3FB504F2, 0x3EB504F2, 0x3F3504EF,
        0x3F3504EE,
        // magnitude: 2^64 and 2^-63, 2^-75 and their neighbours
        0x5F800000, 0x5F7FFFFF, 0x5F800001, 0x5F3504F3, 0x20000000, 0x1FFFFFFF, 0x20000001,
        0x1A000000, 0x19FFFFFF, 0x1A000001, 0xDF800000, 0xA0000000,
    };
    const float ordinary[] = {1.0f,   -1.0f,  0.5f,       2.0f,     3.0f,   10.0f,
                              0.1f,   100.0f, -100.0f,    1e-3f,    1e-10f, 12345.678f,
                              3.14159265f, -2.5f, 87.5f,  -88.0f,   88.7f,  88.73f,
                              -103.9f, -104.0f, 1e30f,    -1e30f,   1e-30f, 7.0f};
    for (float v : ordinary) p.push_back(bitsOf(v));
    // Each edge adds 17 entries: 11 fractions and the 6 float neighbours of the edge and of the
    // points half a unit above and below it. Duplicates from large edges are kept and simply get
    // picked more often.
    for (double edge : kIntegerEdges) {
        for (double frac : kFractions) p.push_back(bitsOf(static_cast<float>(edge + frac)));
        const float e = static_cast<float>(edge);
        p.push_back(bitsOf(nextafterf(e, INFINITY)));
        p.push_back(bitsOf(nextafterf(e, -INFINITY)));
        const float half = static_cast<float>(edge + 0.5), lowHalf = static_cast<float>(edge - 0.5);
        p.push_back(bitsOf(nextafterf(half, INFINITY)));
        p.push_back(bitsOf(nextafterf(half, -INFINITY)));
        p.push_back(bitsOf(nextafterf(lowHalf, INFINITY)));
        p.push_back(bitsOf(nextafterf(lowHalf, -INFINITY)));
    }
    return p;
}

uint32_t ordinaryValue(Rng& rng) {
    const uint32_t sign = static_cast<uint32_t>(rng.next() & 1) << 31;
    // The biased exponent runs from 117 to 137, so magnitudes run from 2^-10 to just below 2^11.
    // Zeros, subnormals, infinities and NaNs cannot come out of this function.
    const uint32_t exponent = 127 - 10 + rng.below(21);
    return sign | (exponent << 23) | static_cast<uint32_t>(rng.next() & 0x7FFFFF);
}

uint32_t conversionValue(Rng& rng) {
    const double edge = kIntegerEdges[rng.below(sizeof kIntegerEdges / sizeof kIntegerEdges[0])];
    const double frac = kFractions[rng.below(sizeof kFractions / sizeof kFractions[0])];
    float v = static_cast<float>(edge + frac);
    // One draw in four steps up to the next float, one in four steps down, and the other half
    // keeps the rounded sum.
    switch (rng.below(4)) {
        case 0: v = nextafterf(v, INFINITY); break;
        case 1: v = nextafterf(v, -INFINITY); break;
        default: break;
    }
    return bitsOf(v);
}

uint32_t generate(Rng& rng, int mode) {
    // The draw stops below kAnyMode, so the mode chosen here is a concrete one. It is made anew
    // for each element.
    if (mode == kAnyMode) mode = static_cast<int>(rng.below(kAnyMode));
    const auto& pal = palette();
    switch (mode) {
        case kOrdinary: return ordinaryValue(rng);
        case kMixed:
            return rng.below(4) == 0 ? pal[rng.below(static_cast<uint32_t>(pal.size()))]
                                     : ordinaryValue(rng);
        case kPalette: return pal[rng.below(static_cast<uint32_t>(pal.size()))];
        case kRawBits: return static_cast<uint32_t>(rng.next());
        case kConversion: return conversionValue(rng);
        case kPositive: return bitsOf(static_cast<float>(1.0 + 59.0 * rng.unit()));
        case kExpRange: return bitsOf(static_cast<float>(-100.0 + 200.0 * rng.unit()));
        default: return ordinaryValue(rng);
    }
}

uint32_t generate16(Rng& rng, int mode) {
    const auto& pal = palette16();
    // Modes other than kRawBits differ in nothing here: a third of the values are raw bits and the
    // rest come from the 16-bit palette. The casts leave the upper half zero, so -1 is stored as
    // 0x0000FFFF.
    if (mode == kRawBits || rng.below(3) == 0) return static_cast<uint16_t>(rng.next());
    return static_cast<uint16_t>(pal[rng.below(static_cast<uint32_t>(pal.size()))]);
}

// Takes five bytes whichever way it decides, so the fields after it keep their place. Half of the
// selector values pick from the palette, the other half use the raw bits.
uint32_t decodeValue(Reader& in) {
    const uint8_t sel = in.u8();
    const uint32_t raw = in.u32();
    if (sel < 0x80) return palette()[raw % palette().size()];
    return raw;
}

// Maps a class and 16 raw bits to a length. Only class 4 gives negative lengths, and no class
// exceeds 5000, which bounds the vectors that countA and countB ask for.
int32_t decodeLength(uint8_t sel, uint16_t raw) {
    static const int32_t kSpecial[] = {0,    1,    2,    3,    4,    5,    7,    8,    9,
                                       15,   16,   17,   31,   32,   33,   127,  128,  129,
                                       255,  256,  257,  515,  516,  517,  639,  640,  641,
                                       1023, 1024, 1031, 1032, 1033, 1035, 2056, 2064, 2065,
                                       2066, 2068, 4096, 4103, 4104, 4105, 4112, 4113, 4114,
                                       5000};
    static const int32_t kNegative[] = {-1, -2, -3, -4, -127, -128, -5000, INT_MIN, INT_MIN + 1};
    switch (sel % 8) {
        case 0: return raw % 17;
        case 1: return raw % 300;
        case 2: return raw % 5001;
        case 3: return kSpecial[raw % (sizeof kSpecial / sizeof kSpecial[0])];
        case 4:
            // With the top bit set the result lies in -5000..-1: raw 0x8005 is 32773, leaves 2773
            // modulo 5000 and becomes -2774.
            if (raw & 0x8000) return -static_cast<int32_t>(raw % 5000) - 1;
            return kNegative[raw % (sizeof kNegative / sizeof kNegative[0])];
        case 5: return raw % 64;
        case 6: return raw % 40;
        default: return raw % 1100;
    }
}

int32_t decodeOrder(uint8_t sel) {
    static const int32_t kOutside[] = {-1, -2, -31, INT_MIN, 32, 33, 40, INT_MAX, 15, 16, 20, 31};
    // Selectors below 224 give the orders 0..14, for which countA provides data. The remaining 32
    // values cycle through the table, so 240 picks entry 4, which is 32.
    if (sel < 224) return sel % 15;
    return kOutside[(sel - 224) % (sizeof kOutside / sizeof kOutside[0])];
}

int32_t decodeIntBits(uint8_t sel) {
    static const int32_t kValid[] = {8, 16, 32};
    static const int32_t kInvalid[] = {0,  12, 64,      -8, 1, 24, 7,  33,
                                       INT_MIN, 4, 2, -16, 31, 9, 15, 17};
    if (sel < 240) return kValid[sel % 3];
    // Selectors 240..255 index the table directly, so it must keep exactly 16 entries.
    return kInvalid[sel - 240];
}

}  // namespace

// The names must follow the order of Op. The assertion catches a wrong number of entries but not
// two that are swapped, and Op::Count itself is not a valid argument.
const char* opName(Op op) {
    static const char* const kNames[] = {
        "zebsbSet",  "zebcbSet",    "zebcbZero",   "zebsbCopy",  "zebcbCopy",
        "zebsbAdd1", "zebsbSub1",   "zebsbMpy1",   "zebsbSub2",  "zebsbMpy2",
        "zebcbMpy2", "zebcAdd",     "zebcMpy",     "zebcFft",    "zebcbMag",
        "zebcWinHann", "zebsbLg1",  "zebsbExp1",   "zebsbThresh1", "zebwbThresh1",
        "zebsMax",   "zebsMin",     "zebsbFloatToInt", "zebsMalloc", "zebcMalloc",
        "zebFree",   "zebGetLibVersion"};
    static_assert(sizeof kNames / sizeof kNames[0] == kOpCount);
    return kNames[static_cast<int>(op)];
}

// The local static is built once, on the first call, and the reference stays valid for the rest of
// the program's normal run.
const std::vector<uint32_t>& palette() {
    static const std::vector<uint32_t> p = buildPalette();
    return p;
}

const std::vector<int16_t>& palette16() {
    static const std::vector<int16_t> p = {-32768, -32767, -32766, -256, -129, -128, -127,
                                           -2,     -1,     0,      1,    2,    99,   100,
                                           101,    127,    128,    255,  256,  32766, 32767};
    return p;
}

bool hasA(const Call& call) {
    switch (call.op) {
        case Op::CAdd:
        case Op::CMpy:
        case Op::SMalloc:
        case Op::CMalloc:
        case Op::Free:
        case Op::GetLibVersion: return false;
        default: return true;
    }
}

// The operations listed here, apart from SbFloatToInt, are the ones for which decodeCalls permits
// aliasing. Keep the two lists in step.
bool hasB(const Call& call) {
    switch (call.op) {
        case Op::SbCopy:
        case Op::CbCopy:
        case Op::SbSub2:
        case Op::SbMpy2:
        case Op::CbMpy2:
        case Op::CbMag:
        case Op::SbFloatToInt: return true;
        default: return false;
    }
}

size_t countA(const Call& call) {
    // A zero or negative length gives empty vectors, while the call itself still carries the
    // original len.
    const size_t n = call.len > 0 ? static_cast<size_t>(call.len) : 0;
    switch (call.op) {
        case Op::CbSet:
        case Op::CbZero:
        case Op::CbCopy:
        case Op::CbMpy2:
        case Op::CWinHann: return 2 * n;
        // Two complex operands, kept in `a` as re, im, re, im although hasA says that no vector is
        // placed for them.
        case Op::CAdd:
        case Op::CMpy: return 4;
        // The size follows from the order and not from len: 2^order complex points take 2 << order
        // floats, 32768 at order 14. Other orders get no data.
        case Op::CFft: return call.order >= 0 && call.order <= 14 ? size_t{2} << call.order : 0;
        case Op::SMalloc:
        case Op::CMalloc:
        case Op::Free:
        case Op::GetLibVersion: return 0;
        default: return n;
    }
}

// Yields 1, 2 or 4 and never 0: decodeCalls shifts a 32-bit value by 8 * (4 - this), and 0 would
// make that an undefined shift by 32. An invalid size such as 12 counts as 4 bytes.
size_t elementBytesA(const Call& call) {
    if (call.op == Op::WbThresh1) return 2;
    if (call.op == Op::SbFloatToInt)
        return call.intBits == 8 || call.intBits == 16 ? static_cast<size_t>(call.intBits / 8) : 4;
    return 4;
}

size_t countB(const Call& call) {
    if (!hasB(call)) return 0;
    const size_t n = call.len > 0 ? static_cast<size_t>(call.len) : 0;
    switch (call.op) {
        case Op::CbCopy:
        case Op::CbMpy2:
        case Op::CbMag: return 2 * n;
        default: return n;
    }
}

std::vector<Call> decodeCalls(const uint8_t* data, size_t size) {
    constexpr size_t kRecordBytes = 27;
    std::vector<Call> calls;
    Reader in(data, size);
    // One test covers the whole fixed part of 27 bytes, so none of its reads falls back to the
    // zeros past the end. Change kRecordBytes together with the fields.
    while (in.left() >= kRecordBytes && static_cast<int>(calls.size()) < kMaxCalls) {
        Call call;
        call.op = static_cast<Op>(in.u8() % kOpCount);
        const uint8_t lenSel = in.u8();
        call.len = decodeLength(lenSel, in.u16());
        const uint8_t place = in.u8();
        call.offset = place & 31;
        call.alias = (place & 0x20) != 0;
        const uint8_t nulls = in.u8();
        call.nullA = (nulls & 1) != 0;
        call.nullB = (nulls & 2) != 0;
        call.failAllocations = call.op == Op::CFft && (nulls & 4) != 0;
        const uint8_t opt1 = in.u8();
        const int32_t opt2 = static_cast<int32_t>(in.u32());
        // One byte feeds both decoders, which is harmless because no operation uses both an order
        // and an integer size.
        call.order = decodeOrder(opt1);
        call.intBits = decodeIntBits(opt1);
        call.flags = opt2;
        call.relOp = opt2;
        // Orders whose tables would be huge are only released, never built.
        if (call.op == Op::CFft && call.order > 14 && call.order <= 31) call.flags |= 8;
        switch (call.op) {
            case Op::SbCopy: case Op::CbCopy: case Op::SbSub2: case Op::SbMpy2:
            case Op::CbMpy2: case Op::CbMag:
                if (call.alias) call.nullB = call.nullA;  // one pointer for both
                break;
            default: call.alias = false; break;
        }
        call.scalarA = decodeValue(in);
        call.scalarB = decodeValue(in);
        // Adding the index gives equal records at different positions in the sequence different
        // data.
        Rng rng{in.u32() * 0x100000001B3ull + calls.size()};
        const int mode = in.u8() % kModeCount;
        const int explicitCount = in.u8() % 16;

        const bool sixteen = call.op == Op::WbThresh1;
        const bool outputOnly = call.op == Op::SbFloatToInt;  // the destination is a canary
        call.a.resize(countA(call));
        // The conversion's destination starts as 0x55 bytes in its own width.
        const uint32_t canary = 0x55555555u >> (8 * (4 - elementBytesA(call)));
        for (auto& v : call.a) v = outputOnly ? canary : sixteen ? generate16(rng, mode)
                                                                 : generate(rng, mode);
        // `b` is filled for aliased calls too. Its draws follow those for `a`, so its contents
        // also depend on the size of `a`.
        call.b.resize(countB(call));
        for (auto& v : call.b) v = generate(rng, mode);
        for (int k = 0; k < explicitCount && in.left() >= 7; ++k) {
            const uint16_t pos = in.u16();
            const uint32_t value = decodeValue(in);
            // A conversion sends every explicit element to the source, so the canary in `a` stays
            // whole.
            auto& vec = (pos & 0x8000) != 0 || outputOnly ? call.b : call.a;
            // The seven bytes are already consumed at this point, so skipping keeps the next
            // record aligned.
            if (vec.empty()) continue;
            // Fifteen position bits reach every element of the largest vector, 32768 floats. When
            // two positions coincide, the later value wins.
            vec[(pos & 0x7FFF) % vec.size()] = sixteen && &vec == &call.a ? (value & 0xFFFF) : value;
        }
        calls.push_back(std::move(call));
    }
    (void)floatOf;
    return calls;
}

}  // namespace zebfuzz
