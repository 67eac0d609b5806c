// The floating-point state a host sees around every export: the x87 control
// word and the SSE control bits as it left them, exception flags it had set
// still set, and the x87/MMX register stack empty on return.
#include "operations.h"
#include "zeb_test.h"

namespace {

uint16_t x87ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void setX87ControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// The tag word of the x87 environment: 0xFFFF when every register is empty.
uint16_t x87TagWord() {
    uint16_t environment[14];
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
    return environment[4];
}

bool hasSse() {
    const int processorClass = zebTestProcessorClass();
    return sizeof(void*) == 8 || processorClass == 4 || processorClass == 5;
}

uint32_t mxcsr() {
    uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}

void setMxcsr(uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }

constexpr uint32_t kMxcsrFlags = 0x3F;

class FloatingPointStateTest : public zebtest::TierTest {};

TEST_P(FloatingPointStateTest, EveryExportLeavesTheCallersStateAsItWas) {
    const uint16_t savedControl = x87ControlWord();
    const uint32_t savedMxcsr = hasSse() ? mxcsr() : 0;
    // A caller that rounds to 53 bits, with the SSE invalid and precision
    // flags already raised and flush-to-zero on.
    const uint16_t control = static_cast<uint16_t>((savedControl & ~0x0300) | 0x0200);
    const uint32_t callerMxcsr = 0x1F80 | 0x8000 | 0x21;
    std::vector<unsigned char> a(4096 * 8), b(4096 * 8);
    for (size_t i = 0; i < zebtest::kOperationCount; ++i) {
        const zebtest::Operation& op = zebtest::kOperations[i];
        for (int len : {1, 3, 37, 1024}) {
            if (!op.acceptsLength(len)) continue;
            zebtest::fillInput(a.data(), op.bytesA, len);
            setX87ControlWord(control);
            if (hasSse()) setMxcsr(callerMxcsr);
            op.run(a.data(), op.bytesB ? b.data() : nullptr, len);
            const uint16_t controlAfter = x87ControlWord();
            const uint16_t tags = x87TagWord();
            const uint32_t mxcsrAfter = hasSse() ? mxcsr() : 0;
            setX87ControlWord(savedControl);
            if (hasSse()) setMxcsr(savedMxcsr);

            const std::string where = std::string(op.name) + " len " + std::to_string(len);
            EXPECT_EQ(controlAfter, control) << where;
            EXPECT_EQ(tags, 0xFFFF) << where << ": x87 registers left in use";
            if (!hasSse()) continue;
            EXPECT_EQ(mxcsrAfter & ~kMxcsrFlags, callerMxcsr & ~kMxcsrFlags) << where;
            EXPECT_EQ(mxcsrAfter & callerMxcsr & kMxcsrFlags, callerMxcsr & kMxcsrFlags) << where;
            // The SSE conversion restores the caller's register bit for bit,
            // dropping the flags its own conversions raised.
            if (tier() != 0 && strncmp(op.name, "zebsbFloatToInt", 15) == 0) {
                EXPECT_EQ(mxcsrAfter, callerMxcsr) << where;
            }
        }
    }
}

ZEB_INSTANTIATE_TIERS(FloatingPointStateTest);

}  // namespace
