// The window table: each row's sums against the published bandwidths and
// gains, the names and parameters the command line takes, and a window
// added as one row, which every use of the table then knows.
#include <gtest/gtest.h>
#include <HalvoZEB.h>
#include <math.h>

#include <string>
#include <vector>

#include "windows/window_table.h"

namespace {

struct Published {
    const char* name;
    double enbw, gain;
};

// Equivalent noise bandwidths of long windows, in bins (Harris 1978,
// Heinzel et al. 2002), and the coherent gain of the cosine sums (a0).
const Published kPublished[] = {{"rect", 1.0, 1.0},          {"hann", 1.5, 0.5},
                                {"hamming", 1.3628, 0.54},   {"blackman", 1.7268, 0.42},
                                {"blackman-harris", 2.0044, 0.35875}, {"flattop", 3.7702, 0.21557895},
                                {"kaiser:0", 1.0, 1.0}};

class WindowRows : public ::testing::TestWithParam<Published> {};
INSTANTIATE_TEST_SUITE_P(Table, WindowRows, ::testing::ValuesIn(kPublished));

TEST_P(WindowRows, SumsMatchTheirBandwidths) {
    const Published& row = GetParam();
    WindowChoice choice;
    ASSERT_TRUE(parseWindow(row.name, choice)) << row.name;
    const std::vector<double> w = windowCoefficients(choice, 1 << 14);
    const std::vector<float> values(w.begin(), w.end());
    const WindowSums sums = windowSums(values);
    EXPECT_NEAR(sums.enbw(), row.enbw, 2e-3 * row.enbw) << row.name;
    EXPECT_NEAR(sums.coherentGain(), row.gain, 1e-3) << row.name;
    EXPECT_NEAR(w.front(), w.back(), 1e-12) << row.name << ": not symmetric";
    EXPECT_NEAR(w[100], w[w.size() - 101], 1e-12) << row.name << ": not symmetric";
}

TEST_P(WindowRows, ResponseFallsToHalfWithinTheMainLobe) {
    WindowChoice choice;
    ASSERT_TRUE(parseWindow(GetParam().name, choice));
    const std::unique_ptr<Window> window = makeWindow(choice, 1024);
    ASSERT_TRUE(window);
    EXPECT_DOUBLE_EQ(window->response(0.0), 1.0);
    // 6 dB down is inside the main lobe, and the lobe ends in a zero.
    EXPECT_GT(window->response(0.4), 0.5) << GetParam().name;
    EXPECT_LT(window->response(0.95 * window->mainLobeBins()), 0.5) << GetParam().name;
    EXPECT_LT(window->response(window->mainLobeBins()), 0.02) << GetParam().name;
}

TEST(WindowTable, NamesAndParameters) {
    EXPECT_EQ(windowNames(), "hann, hamming, blackman, blackman-harris, flattop, rect or kaiser[:BETA]");
    EXPECT_EQ(windowParameterRanges(), "BETA from 0 to 100");
    EXPECT_EQ(windowParameterHelp(), "BETA from 0 to 100, default 8.6");
    WindowChoice kaiser;
    ASSERT_TRUE(parseWindow("kaiser", kaiser));
    EXPECT_EQ(kaiser.name(), "kaiser:8.6");
    EXPECT_EQ(kaiser.displayName(), "Kaiser (beta 8.6)");
    ASSERT_TRUE(parseWindow("kaiser:3.5", kaiser));
    EXPECT_EQ(kaiser.parameter, 3.5);
    // The window's edge is 1 / I0(beta).
    ASSERT_TRUE(parseWindow("kaiser:8.6", kaiser));
    const std::vector<double> k = windowCoefficients(kaiser, 1025);
    EXPECT_NEAR(k[0], 1.0 / 750.46115956, 1e-6);
    EXPECT_NEAR(k[512], 1.0, 1e-15);
    WindowChoice flat;
    ASSERT_TRUE(parseWindow("flattop", flat));
    EXPECT_EQ(flat.name(), "flattop");
    EXPECT_EQ(flat.displayName(), "flat-top");
    WindowChoice choice;
    for (const char* bad : {"", "hanning", "kaiser:", "kaiser:-1", "kaiser:101", "kaiser:x", "hann:3", "Kaiser"})
        EXPECT_FALSE(parseWindow(bad, choice)) << bad;
}

TEST(WindowTable, HannIsTheLibrarysWindow) {
    const int n = 513;
    FloatComplex* ones = zebcMalloc(n);
    ASSERT_NE(ones, nullptr);
    zebcbSet(1.0f, 0.0f, ones, n);
    zebcWinHann(ones, n);
    const std::vector<double> w = windowCoefficients(WindowChoice{}, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(w[i], ones[i].re) << i;
    zebFree(ones);
}

TEST(WindowTable, PeriodicIsTheSymmetricOneLonger) {
    WindowChoice choice;
    ASSERT_TRUE(parseWindow("blackman", choice));
    const std::vector<double> periodic = windowCoefficients(choice, 64, false);
    const std::vector<double> longer = windowCoefficients(choice, 65);
    ASSERT_EQ(periodic.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(periodic[i], longer[i]);
    EXPECT_EQ(windowCoefficients(choice, 1), std::vector<double>{1.0});
    EXPECT_TRUE(windowCoefficients(choice, 0).empty());
}

// A new window is one row: the Bartlett (triangular) window with its
// parameter-free formula and its main lobe of two bins. Parsing, naming,
// the coefficients, the sums and the analysis window follow from the row.
std::vector<double> bartlett(double, int n) {
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) w[i] = 1.0 - fabs(2.0 * i / (n - 1) - 1.0);
    return w;
}

TEST(WindowTable, AWindowIsAddedAsOneRow) {
    std::vector<WindowRow> rows(windowTable().begin(), windowTable().end());
    rows.push_back({"bartlett", "Bartlett", "bartlett", {}, bartlett, [](double) { return 2.0; }});
    const WindowTable table(rows);
    EXPECT_EQ(windowNames(table),
              "hann, hamming, blackman, blackman-harris, flattop, rect, kaiser[:BETA] or bartlett");
    WindowChoice choice;
    EXPECT_FALSE(parseWindow("bartlett", choice)) << "the built-in table has no Bartlett window";
    ASSERT_TRUE(parseWindow("bartlett", choice, table));
    EXPECT_EQ(choice.name(), "bartlett");
    EXPECT_EQ(choice.displayName(), "Bartlett");
    EXPECT_FALSE(parseWindow("bartlett:1", choice, table));
    // The triangle's gain is 1/2 and its noise bandwidth 4/3 bins.
    const std::vector<double> w = windowCoefficients(choice, 1 << 14);
    const WindowSums sums = windowSums(std::vector<float>(w.begin(), w.end()));
    EXPECT_NEAR(sums.coherentGain(), 0.5, 1e-4);
    EXPECT_NEAR(sums.enbw(), 4.0 / 3.0, 1e-3);
    const std::unique_ptr<Window> window = makeWindow(choice, 1024);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->name(), "bartlett");
    EXPECT_EQ(window->mainLobeBins(), 2.0);
    // Its response, from its coefficients: 6 dB down 0.886 bins out (the
    // square of a sinc of half the argument).
    EXPECT_NEAR(window->response(0.886), 0.5, 0.01);
    EXPECT_NEAR(window->response(2.0), 0.0, 1e-3);
}

}  // namespace
