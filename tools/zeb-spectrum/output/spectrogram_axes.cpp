/*
 * Writes a JSON description of a matrix's axes to a stdio stream piece by piece, without building
 * the document in memory. writeAxes starts from kAxesSignature, which leaves its brace open, so
 * the pieces after it supply the commas and the last one closes the object. Text passes through
 * quoted on the way out. Write errors are looked for once, at the end, because the stream
 * remembers them.
 */
#include "spectrogram_axes.h"

#include <string.h>
#include <strings.h>

namespace {

// A JSON string: quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that the bytes of a UTF-8 character (0x80 and up) do not turn negative and pass
    // for control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string axesPathFor(const std::string& npyPath) {
    const size_t n = npyPath.size();
    // Any case of the ending is dropped: "A.NPY" gives "A.axes.json". A bare ".npy" has no name
    // before the ending, so it is kept whole.
    if (n > 4 && strcasecmp(npyPath.c_str() + n - 4, ".npy") == 0) return npyPath.substr(0, n - 4) + ".axes.json";
    return npyPath + ".axes.json";
}

bool writeAxes(FILE* file, const SpectrogramAxes& axes) {
    fprintf(file, "%s,\n", kAxesSignature);
    fprintf(file, " \"input\": %s,\n", quoted(axes.input).c_str());
    fputs(" \"channels\": [", file);
    for (size_t c = 0; c < axes.channels.size(); ++c)
        fprintf(file, "%s%s", c == 0 ? "" : ", ",
                axes.channels[c] == 0 ? "\"mix\"" : std::to_string(axes.channels[c]).c_str());
    fputs("],\n", file);
    fprintf(file, " \"sample_rate\": %.17g,\n \"fft_size\": %d,\n \"hop\": %d,\n", axes.rate, axes.fftSize, axes.hop);
    fprintf(file, " \"window\": %s,\n \"scale\": %s,\n \"unit\": %s,\n", quoted(axes.window).c_str(),
            quoted(axes.scale).c_str(), quoted(axes.unit).c_str());
    if (axes.averaged) {
        fprintf(file, " \"average\": %s,\n \"blocks\": %lld,\n", quoted(axes.average).c_str(),
                static_cast<long long>(axes.rows));
        if (axes.channels.size() > 1)
            fprintf(file, " \"shape\": [%zu, %d],\n", axes.channels.size(), axes.columns);
        else
            fprintf(file, " \"shape\": [%d],\n", axes.columns);
    } else if (axes.channels.size() > 1)
        fprintf(file, " \"shape\": [%lld, %zu, %d],\n", static_cast<long long>(axes.rows), axes.channels.size(),
                axes.columns);
    else
        fprintf(file, " \"shape\": [%lld, %d],\n", static_cast<long long>(axes.rows), axes.columns);
    if (!axes.averaged) {
        fputs(" \"time_s\": [", file);
        // Each time is worked out from r, not by adding timeStep repeatedly, so rounding errors do
        // not build up over many rows.
        for (int64_t r = 0; r < axes.rows; ++r)
            fprintf(file, r == 0 ? "%.10g" : ", %.10g", axes.firstTime + static_cast<double>(r) * axes.timeStep);
        fputs("],\n", file);
    }
    fputs(" \"frequency_hz\": [", file);
    for (int c = 0; c < axes.columns; ++c)
        fprintf(file, c == 0 ? "%.9g" : ", %.9g", static_cast<double>(axes.firstBin + c) * axes.binHz);
    fputs("]\n}\n", file);
    // Covers only what stdio has tried to write so far; bytes still buffered can fail later, when
    // the caller flushes.
    return ferror(file) == 0;
}
