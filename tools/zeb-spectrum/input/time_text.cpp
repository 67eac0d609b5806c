#include "time_text.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

namespace {

// Digits with at most one decimal point, nothing else.
bool isDecimal(const std::string& field, bool fractionAllowed) {
    if (field.empty()) return false;
    int digits = 0, points = 0;
    for (char c : field) {
        if (isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (c == '.' && fractionAllowed) {
            ++points;
        } else {
            return false;
        }
    }
    return digits > 0 && points <= 1;
}

}  // namespace

bool parseTime(const std::string& text, double& seconds) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (fields.size() > 3) return false;
    double total = 0.0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool last = i + 1 == fields.size();
        if (!isDecimal(fields[i], last)) return false;
        const double value = strtod(fields[i].c_str(), nullptr);
        // Minutes and seconds after a larger unit stay below 60; the first
        // field may be as large as it likes ("90:00").
        if (i > 0 && value >= 60.0) return false;
        total = total * 60.0 + value;
    }
    if (!isfinite(total)) return false;
    seconds = total;
    return true;
}
