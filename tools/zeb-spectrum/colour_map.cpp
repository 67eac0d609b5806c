/*
 * Fills a 256-entry table once by straight-line interpolation between nine anchor colours, then
 * answers each lookup by index.
 */
#include "colour_map.h"

#include <math.h>

namespace {

struct Stop {
    double at;
    double r, g, b;
};
constexpr Stop kStops[] = {
    {0.00, 0, 0, 4},      {0.14, 31, 12, 72},   {0.29, 85, 15, 109},  {0.43, 136, 34, 106},
    {0.57, 186, 54, 85},  {0.71, 227, 89, 51},  {0.86, 249, 140, 10}, {0.95, 246, 215, 70},
    {1.00, 252, 255, 164},
};

struct Table {
    uint32_t rgb[256];
    Table() {
        for (int i = 0; i < 256; ++i) {
            const double x = i / 255.0;
            // Stopping at the last pair keeps s + 1 inside kStops. Code 128 gives x = 0.502, s = 3
            // and t = 0.514, so red is 161.7, rounded to 162.
            int s = 0;
            while (s + 2 < static_cast<int>(sizeof kStops / sizeof kStops[0]) && x > kStops[s + 1].at) ++s;
            const Stop& a = kStops[s];
            const Stop& b = kStops[s + 1];
            const double t = (x - a.at) / (b.at - a.at);
            const auto mix = [t](double p, double q) { return static_cast<uint32_t>(lround(p + (q - p) * t)); };
            rgb[i] = mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b);
        }
    }
};

}  // namespace

uint32_t colourOf(uint8_t code) {
    // Built on the first call; the language lets only one thread run the constructor.
    static const Table table;
    return table.rgb[code];
}
