/*
 * Matches colour map names in both directions through one table, and turns a display code into a
 * colour of the chosen map.
 */
#include "colour_map.h"

#include "colour_map_tables.h"

namespace {

struct Named {
    const char* name;
    ColourMap map;
};
constexpr Named kNames[] = {
    {"inferno", ColourMap::Inferno}, {"viridis", ColourMap::Viridis},
    {"magma", ColourMap::Magma},     {"gray", ColourMap::Gray},
};

}  // namespace

bool parseColourMap(const std::string& text, ColourMap& map) {
    for (const Named& named : kNames)
        if (text == named.name) {
            map = named.map;
            return true;
        }
    // Without a match, map keeps the value the caller gave it.
    return false;
}

const char* colourMapName(ColourMap map) {
    for (const Named& named : kNames)
        if (named.map == map) return named.name;
    return "?";
}

uint32_t colourOf(ColourMap map, uint8_t code) {
    switch (map) {
        case ColourMap::Inferno: return kInfernoTable[code];
        case ColourMap::Viridis: return kViridisTable[code];
        case ColourMap::Magma: return kMagmaTable[code];
        // The product repeats the code in red, green and blue: 0x80 gives 0x808080.
        case ColourMap::Gray: return static_cast<uint32_t>(code) * 0x010101u;
    }
    return 0;
}
