// Processor classification, the waterfall and the binding of the slots.
#include <fstream>
#include <map>
#include <sstream>

#include "dispatch.h"
#include "zeb_test.h"

namespace {

using zebtest::ReportRecorder;

// Feature bits as CPUID leaf 1 returns them in EDX.
constexpr unsigned kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
// Builds a leaf 1 version word: the base family sits in bits 8 to 11, the extended family from bit
// 20 up. family(15, 10) gives 0x00A00F00.
constexpr unsigned family(unsigned base, unsigned extended = 0) {
    return (extended << 20) | (base << 8);
}

// One row of simulated CPUID answers and the class expected for it. The highest leaf is a separate
// input because the version and feature words mean nothing when leaf 1 does not exist.
struct ClassCase {
    const char* what;
    unsigned maxLeaf, version, features;
    int processorClass;
};

// The rows pin down precedence as well as results. The first has a family 15 with SSE2 and still
// gives 6, so the leaf check comes before the family; the last has SSE2 but no MMX and gives 0, as
// family 5 looks at MMX alone.
TEST(ClassifyProcessor, FollowsTheTableInOrder) {
    const ClassCase cases[] = {
        {"no leaf above 0", 0, family(15), kMmx | kSse | kSse2, 6},
        {"family 15 with SSE2", 1, family(15), kMmx | kSse | kSse2, 5},
        {"family 15 with SSE2, extended family set", 1, family(15, 10), kSse2, 5},
        {"family 15 without SSE2", 1, family(15), kMmx | kSse, 0},
        {"family 6 with SSE and SSE2", 1, family(6), kMmx | kSse | kSse2, 4},
        {"family 6 with SSE", 1, family(6), kMmx | kSse, 4},
        {"family 6 with MMX only", 1, family(6), kMmx, 3},
        {"family 6 plain", 1, family(6), 0, 0},
        {"family 5 with MMX", 1, family(5), kMmx, 2},
        {"family 5 plain", 1, family(5), 0, 0},
        {"family 4", 1, family(4), 0, 0},
        {"family 5 with SSE2 only", 1, family(5), kSse2, 0},
    };
    for (const ClassCase& c : cases)
        EXPECT_EQ(zebTestClassifyProcessor(c.maxLeaf, c.version, c.features), c.processorClass)
            << c.what;
}

// Row c lists the tiers to try for class c, in order, up to the marker 6. Shorter rows are filled
// with zeros by the initialiser, so the entries behind the marker are compared as well. Row 2 goes
// from 2 straight to 0.
TEST(Waterfall, ListsEndWithTheMarkerAndNeverNameClass1First) {
    const int expected[6][7] = {{0, 6}, {1, 0, 6}, {2, 0, 6}, {3, 2, 1, 0, 6},
                                {4, 3, 2, 1, 0, 6}, {5, 4, 3, 2, 1, 0, 6}};
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 7; ++i) EXPECT_EQ(zeb::waterfall()[c][i], expected[c][i]) << c << "," << i;
}

TEST(Waterfall, EachClassBindsTheFirstCompleteTier) {
    // Classes 0 to 3 fall through to tier 0; 4 and 5 bind their own tier.
    for (int c = 0; c <= 3; ++c) EXPECT_EQ(zebTestTierForClass(c), 0) << "class " << c;
    EXPECT_EQ(zebTestTierForClass(4), 4);
    EXPECT_EQ(zebTestTierForClass(5), 5);
    // Class 6, the one without a usable leaf, and a negative class have no row to walk and give
    // -1.
    EXPECT_EQ(zebTestTierForClass(6), -1);
    EXPECT_EQ(zebTestTierForClass(-1), -1);
}

TEST(DispatchTable, RowsPointAtTheirOwnSlotsAndTheSentinelFollows) {
    // An ASSERT, since the loop and the sentinel check below index the table by this count.
    ASSERT_EQ(zeb::dispatchRowCount(), 27);
    for (int row = 0; row < 27; ++row) {
        EXPECT_EQ(zeb::dispatchTable()[row].slot, &zeb::slotTable()[row]) << row;
        // Tiers 0, 4 and 5 are filled in every row and 1 to 3 in none. That is why class 3, trying
        // 3, 2, 1, 0, ends at tier 0.
        for (int t : {0, 4, 5}) EXPECT_NE(zeb::dispatchTable()[row].tiers[t], nullptr) << row << " tier " << t;
        for (int t = 1; t <= 3; ++t) EXPECT_EQ(zeb::dispatchTable()[row].tiers[t], nullptr) << row;
    }
    // Index 27 is one past the counted rows but inside the table: the end row, marked by a slot
    // address with all bits set and no implementations.
    const zeb::DispatchRow& sentinel = zeb::dispatchTable()[27];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sentinel.slot), ~uintptr_t{0});
    for (auto implementation : sentinel.tiers) EXPECT_EQ(implementation, nullptr);
}

// A failed bind must leave the earlier binding whole. The check of the bound tier needs the native
// tier on entry, which is why the tests that rebind restore it at their end.
TEST(FillSlots, EmptyTiersWriteNothingAndFail) {
    for (int tier = 1; tier <= 3; ++tier) EXPECT_EQ(zebTestBindTier(tier), 0) << tier;
    EXPECT_EQ(zebTestBoundTier(), zebtest::nativeTier());
    EXPECT_EQ(zebTestBindTier(6), 0);
    EXPECT_EQ(zebTestBindTier(-1), 0);
}

// Binding a populated tier puts exactly that tier's column into every slot,
// whatever was bound before.
TEST(FillSlots, APopulatedTierBindsItsWholeColumn) {
    // All nine ordered pairs, including a tier bound over itself, so a slot left over from the
    // previous tier would show. Only addresses are compared; no export is called while a tier that
    // this processor may lack is bound.
    for (int before : {0, 4, 5}) {
        for (int tier : {0, 4, 5}) {
            ASSERT_EQ(zebTestBindTier(before), 1);
            ASSERT_EQ(zebTestBindTier(tier), 1) << tier;
            EXPECT_EQ(zebTestBoundTier(), tier);
            for (int row = 0; row < 27; ++row)
                EXPECT_EQ(zeb::slotTable()[row], zeb::dispatchTable()[row].tiers[tier])
                    << "row " << row << " tier " << tier << " after " << before;
        }
    }
    // Later tests call exports through these slots, so the tier this processor can run must be
    // bound again.
    zebTestBindTier(zebtest::nativeTier());
}

TEST(FillSlots, EveryExportResolvesAfterTheLoad) {
    for (int row = 0; row < 27; ++row) EXPECT_NE(zeb::slotTable()[row], nullptr) << row;
    EXPECT_EQ(zebTestBoundTier(), zebtest::nativeTier());
}

TEST(SelectTier, NoFeatureLeafShowsTheBoxAndFails) {
    const char* text = nullptr;
    const char* caption = nullptr;
    // The box counter runs on for the whole process, so the tests compare it with an earlier
    // reading. Null arguments ask for the count alone.
    const int before = zebTestTierErrorBoxes(nullptr, nullptr);
    // A highest leaf of 0 gives class 6 whatever the other two words say, so no tier is found and
    // the call returns 0.
    EXPECT_EQ(zebTestSelectTier(0, family(15), kMmx | kSse | kSse2), 0);
    EXPECT_EQ(zebTestTierErrorBoxes(&text, &caption), before + 1);
    EXPECT_STREQ(text, " No Tier matching to CPU was found during the Waterfall");
    EXPECT_STREQ(caption, "Set Tier error");
    zebTestBindTier(zebtest::nativeTier());
}

// MMX on family 5 gives class 2, whose list is 2, 0. Tier 2 is empty, so tier 0 is bound, and
// falling through like this is no error.
TEST(SelectTier, Family5WithMmxBindsTier0WithoutABox) {
    const int before = zebTestTierErrorBoxes(nullptr, nullptr);
    EXPECT_EQ(zebTestSelectTier(1, family(5), kMmx), 1);
    EXPECT_EQ(zebTestBoundTier(), 0);
    EXPECT_EQ(zebTestTierErrorBoxes(nullptr, nullptr), before);
    zebTestBindTier(zebtest::nativeTier());
}

// The load reads leaf 1 whenever leaf 0 reports it, also when it is the
// highest leaf (as on many family-5, P6 and early family-15 processors).
TEST(SelectTier, ReadsLeaf1WhenItIsTheHighestLeaf) {
    // Like ClassCase, but the expected value is the tier finally bound, after both classification
    // and waterfall.
    struct TierCase {
        const char* what;
        unsigned maxLeaf, version, features;
        int tier;
    };
    const TierCase cases[] = {
        {"family 6 with SSE, highest leaf 1", 1, family(6), kMmx | kSse, 4},
        {"family 15 with SSE2, highest leaf 1", 1, family(15), kMmx | kSse | kSse2, 5},
        {"family 15 with SSE2, highest leaf 2", 2, family(15), kMmx | kSse | kSse2, 5},
        {"family 6 with SSE, highest leaf 13", 13, family(6), kMmx | kSse, 4},
        {"family 5 with MMX, highest leaf 1", 1, family(5), kMmx, 0},
    };
    // A comparison that asked for a highest leaf above 1 would turn the rows with 1 into class 6
    // and fail them here.
    for (const TierCase& c : cases) {
        EXPECT_EQ(zebTestSelectTier(c.maxLeaf, c.version, c.features), 1) << c.what;
        EXPECT_EQ(zebTestBoundTier(), c.tier) << c.what;
    }
    zebTestBindTier(zebtest::nativeTier());
}

// The export list, the .def file and the stubs' decorations agree. (64-bit
// Windows has one calling convention and decorates no name.)
#if defined(_WIN32) && defined(__x86_64__)
constexpr bool kDefDecorated = false;
#else
// True where the .def file carries stdcall names of the form name@bytes, the number being the size
// of the arguments.
constexpr bool kDefDecorated = true;
#endif
// Stands for "no @bytes suffix". It cannot be 0, because a stdcall function without parameters is
// decorated @0.
constexpr int kUndecorated = -1;

TEST(ExportList, MatchesTheDefFile) {
    std::ifstream def(ZEB_DEF_FILE);
    ASSERT_TRUE(def) << ZEB_DEF_FILE;
    std::map<std::string, std::pair<int, int>> fromDef;  // name -> (bytes, ordinal)
    std::string line;
    // An entry such as "zebFree@4 @7" is cut at " @": the first word on the left gives the name
    // and 4 bytes, the number on the right ordinal 7. Lines without an ordinal or without "zeb"
    // are headers or comments and are passed over.
    while (std::getline(def, line)) {
        const auto at = line.find('@');
        const auto ordinal = line.find(" @");
        if (at == std::string::npos || ordinal == std::string::npos || line.find("zeb") == std::string::npos)
            continue;
        // Reading a word from the stream drops the indentation in front of the name.
        std::istringstream decorated(line.substr(0, ordinal));
        std::string word;
        decorated >> word;
        const auto sep = word.find('@');
        const int bytes = sep == std::string::npos ? kUndecorated : std::stoi(word.substr(sep + 1));
        fromDef[word.substr(0, sep)] = {bytes, std::stoi(line.substr(ordinal + 2))};
    }
    std::map<std::string, std::pair<int, int>> fromList;
    std::vector<std::string> names;
// Turns each entry of the export list into the same (bytes, ordinal) pair. The names also go into
// a vector, because the map sorts its keys and would hide the order of the list.
#define ZEB_COLLECT(name, ordinal, row, argBytes, result, params)      \
    fromList[#name] = {kDefDecorated ? argBytes : kUndecorated, ordinal}; \
    names.push_back(#name);
    ZEB_EXPORT_LIST(ZEB_COLLECT)
#undef ZEB_COLLECT
    EXPECT_EQ(fromDef, fromList);
    // Ordinals run in the byte order of the names.
    for (size_t i = 0; i < names.size(); ++i) {
        // Position 0 must hold ordinal 1, position 1 ordinal 2 and so on, which leaves no room for
        // gaps.
        EXPECT_EQ(fromList[names[i]].second, int(i) + 1) << names[i];
        if (i > 0) {
            // Strictly less, so a name listed twice fails as well.
            EXPECT_LT(strcmp(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];
        }
    }
}

}  // namespace

namespace {

// Under an emulated processor the suite is told which class to expect; the
// load must have classified it so through the real CPUID and bound its tier.
TEST(Load, BindsTheTierOfTheExpectedProcessorClass) {
    const char* expected = getenv("ZEB_EXPECT_CLASS");
    if (expected == nullptr) GTEST_SKIP() << "no processor class expected";
    // atoi gives 0 for text that is not a number, so a mistyped value is read as class 0.
    const int processorClass = atoi(expected);
    EXPECT_EQ(zebTestProcessorClass(), processorClass);
    // The expected tier is derived from the class by the waterfall, so this checks that the load
    // bound what its own classification asks for.
    EXPECT_EQ(zebTestBoundTier(), zebTestTierForClass(processorClass));
}

}  // namespace
