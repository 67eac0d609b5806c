/*
 * Builds one line of text for a failed check and writes it to standard error when the process has
 * opted in. readStderrReportSetting fixes the switch that printReportIfEnabled tests; until it
 * runs, nothing is printed. formatReportLine assembles the line through LineWriter, which cuts off
 * what does not fit.
 */
#include "stderr_report.h"

#include "context.h"
#include "platform.h"

// Formatted by hand: the frame runs before a tier is bound and in the
// freestanding build, so it keeps away from the C library's formatting.
namespace zeb {

namespace {

bool g_enabled = false;

class LineWriter {
public:
    // Two bytes are held back for the newline and terminator, so finish needs no bounds check: a
    // 256-byte line takes 254 characters of text.
    LineWriter(char* line, size_t capacity) : line_(line), room_(capacity > 1 ? capacity - 2 : 0) {}

    void text(const char* text) {
        if (text == nullptr) text = "?";
        for (; *text != '\0' && length_ < room_; ++text) line_[length_++] = *text;
    }

    void number(int32_t value) {
        char digits[12];
        int count = 0;
        // Negative by the digit, so that the most negative value needs no
        // wider type.
        bool negative = value < 0;
        // Digits come out last first and are emitted backwards: -120 yields 0, 2, 1 and is written
        // as '-', 1, 2, 0. The remainder of a negative value is zero or negative, hence the sign
        // flip. Testing at the end lets 0 produce one digit.
        do {
            int32_t digit = value % 10;
            digits[count++] = static_cast<char>('0' + (negative ? -digit : digit));
            value /= 10;
        } while (value != 0);
        if (negative && length_ < room_) line_[length_++] = '-';
        while (count > 0 && length_ < room_) line_[length_++] = digits[--count];
    }

    size_t finish() {
        line_[length_++] = '\n';
        line_[length_] = '\0';
        // The count includes the newline but not the terminator.
        return length_;
    }

private:
    char* line_;
    size_t room_;
    size_t length_ = 0;
};

}  // namespace

void readStderrReportSetting() { g_enabled = platform::reportToStderrRequested(); }

bool stderrReportEnabled() { return g_enabled; }

size_t formatReportLine(char* line, size_t capacity, int32_t status, const char* funcName,
                        const char* condition, const char* sourceUnit, int32_t lineNumber) {
    // finish writes two bytes unconditionally, so a smaller buffer is refused here.
    if (line == nullptr || capacity < 2) return 0;
    LineWriter writer(line, capacity);
    writer.text("HalvoZEB: ");
    writer.text(funcName);
    writer.text(": ");
    writer.text(condition);
    writer.text(" (unit ");
    writer.text(sourceUnit);
    writer.text(", line ");
    writer.number(lineNumber);
    writer.text("): status ");
    writer.number(status);
    writer.text(", ");
    writer.text(statusText(status));
    return writer.finish();
}

void printReportIfEnabled(int32_t status, const char* funcName, const char* condition,
                          const char* sourceUnit, int32_t lineNumber) {
    if (!g_enabled) return;
    char line[256];
    size_t length = formatReportLine(line, sizeof line, status, funcName, condition, sourceUnit,
                                     lineNumber);
    platform::writeStderr(line, length);
}

}  // namespace zeb
