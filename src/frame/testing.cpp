// Hooks and fault injection of the testing library.
#include "testing.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "context.h"
#include "attach.h"
#include "platform.h"
#include "testing_hooks.h"
#include "wide.h"

namespace zeb::testing {

namespace {
std::atomic<int> g_allocationSkip{0};
std::atomic<int> g_allocationFailures{0};
std::atomic<int> g_contextFailures{0};
std::atomic<int> g_tierBoxes{0};
const char* g_tierBoxText = nullptr;
const char* g_tierBoxCaption = nullptr;

// Injected words for an in-process selectTier, or from ZEB_TEST_CPUID
// ("maxLeaf:versionWord:featureWord", hex) for the load itself. They stand
// for a processor whose CPUID answers leaf 0 with the highest leaf and leaf 1
// with the version and feature words, and every other leaf with zeros.
bool g_injecting = false;
// -1: ZEB_TEST_WIDE decides (0 asks for the SSE2 kernels); else set by
// zebTestSetWidePath.
int g_forceSse2 = -1;
CpuidWords g_injected{};

bool loadTimeWords(CpuidWords& words) {
    const char* text = getenv("ZEB_TEST_CPUID");
    if (text == nullptr) return false;
    // (strtoul rather than sscanf: the toolchain's own sscanf on Windows
    // wants start-up code that the library does not link.)
    uint32_t parsed[3];
    for (uint32_t& value : parsed) {
        char* end = nullptr;
        value = static_cast<uint32_t>(strtoul(text, &end, 16));
        if (end == text) return false;
        text = *end == ':' ? end + 1 : end;
    }
    words = CpuidWords{parsed[0], parsed[1], parsed[2]};
    return true;
}
}  // namespace

bool injectingCpuid() {
    CpuidWords words;
    return g_injecting || loadTimeWords(words);
}

bool injectedCpuid(uint32_t leaf, CpuidRegisters& registers) {
    CpuidWords words = g_injected;
    if (!g_injecting && !loadTimeWords(words)) return false;
    registers = CpuidRegisters{0, 0, 0, 0};
    if (leaf == 0) registers.eax = words.maxLeaf;
    if (leaf == 1) {
        registers.eax = words.versionWord;
        registers.edx = words.featureWord;
    }
    return true;
}

bool captureTierErrorBox(const char* text, const char* caption) {
    // A box at load under ZEB_TEST_CPUID is printed, so that a test can read it
    // without a desktop to close it on.
    if (!g_injecting) {
        if (getenv("ZEB_TEST_CPUID") == nullptr) return false;
        fputs(caption, stderr);
        fputs(": ", stderr);
        fputs(text, stderr);
        fputs("\n", stderr);
    }
    g_tierBoxText = text;
    g_tierBoxCaption = caption;
    g_tierBoxes.fetch_add(1);
    return true;
}

bool forcingSse2Kernels() {
    if (g_forceSse2 < 0) {
        const char* text = getenv("ZEB_TEST_WIDE");
        g_forceSse2 = text != nullptr && text[0] == '0' ? 1 : 0;
    }
    return g_forceSse2 == 1;
}

bool failNextContextAllocation() {
    int remaining = g_contextFailures.load();
    while (remaining > 0)
        if (g_contextFailures.compare_exchange_weak(remaining, remaining - 1)) return true;
    return false;
}

bool failNextAllocation() {
    if (g_allocationFailures.load() <= 0) return false;
    int skip = g_allocationSkip.load();
    while (skip > 0)
        if (g_allocationSkip.compare_exchange_weak(skip, skip - 1)) return false;
    int remaining = g_allocationFailures.load();
    while (remaining > 0)
        if (g_allocationFailures.compare_exchange_weak(remaining, remaining - 1)) return true;
    return false;
}

}  // namespace zeb::testing

using namespace zeb;

// The tiers lay out their FFT tables differently, so a thread that changes
// tier must not find the other tier's tables in its cache.
// A tier that cannot be bound fails at its first row and writes nothing, so
// the current binding and its tables stay.
int ZEB_CALL zebTestBindTier(int tier) {
    ThreadContext* context = getThreadContext();
    if (!fillSlots(tier)) return 0;
    releaseContextCache(context);
    return 1;
}
int ZEB_CALL zebTestBoundTier(void) { return boundTier(); }

int ZEB_CALL zebTestClassifyProcessor(unsigned maxLeaf, unsigned versionWord,
                                      unsigned featureWord) {
    return classifyProcessorWords(CpuidWords{maxLeaf, versionWord, featureWord});
}

int ZEB_CALL zebTestSetWidePath(int wide) {
    testing::g_forceSse2 = wide ? 0 : 1;
    return bindTier5Kernels(wide != 0) == (wide != 0) ? 1 : 0;
}
int ZEB_CALL zebTestWidePath(void) { return widePathBound() ? 1 : 0; }
int ZEB_CALL zebTestWideSupported(void) { return wideSupported() ? 1 : 0; }

int ZEB_CALL zebTestTierForClass(int processorClass) { return tierForClass(processorClass); }

void ZEB_CALL zebTestSetErrorHandler(ErrorHandler handler) {
    getThreadContext()->errorHandler = handler != nullptr ? handler : defaultErrorHandler;
}
void ZEB_CALL zebTestSetErrorMode(int mode) { getThreadContext()->errorMode = mode; }
int ZEB_CALL zebTestGetStatus(void) { return getStatus(); }
void ZEB_CALL zebTestSetStatus(int status) { setStatus(status); }
const char* ZEB_CALL zebTestStatusText(int status) { return statusText(status); }

int ZEB_CALL zebTestProcessorClass(void) { return classifyProcessor(); }

void ZEB_CALL zebTestFailAllocations(int skip, int count) {
    testing::g_allocationSkip = skip;
    testing::g_allocationFailures = count;
}

void ZEB_CALL zebTestFailContextAllocations(int count) { testing::g_contextFailures = count; }

int ZEB_CALL zebTestSelectTier(unsigned maxLeaf, unsigned versionWord, unsigned featureWord) {
    testing::g_injected = CpuidWords{maxLeaf, versionWord, featureWord};
    testing::g_injecting = true;
    const bool bound = selectTier();
    testing::g_injecting = false;
    return bound ? 1 : 0;
}

int ZEB_CALL zebTestTierErrorBoxes(const char** text, const char** caption) {
    if (text != nullptr) *text = testing::g_tierBoxText;
    if (caption != nullptr) *caption = testing::g_tierBoxCaption;
    return testing::g_tierBoxes.load();
}

void* ZEB_CALL zebTestThreadContext(void) { return getThreadContext(); }
void* ZEB_CALL zebTestPeekThreadContext(void) { return platform::tlsGetValue(tlsIndex()); }
