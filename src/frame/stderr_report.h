// The opt-in diagnostic for C developers: with HALVOZEB_REPORT=stderr in the
// environment at load, every report is printed as one line on stderr before
// the thread's handler acts on it. Without it nothing is shown or logged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zeb.h"

namespace zeb {

// Reads the environment (process attach only: the setting holds for the
// life of the process, and every thread reads it without locking).
void readStderrReportSetting();
ZEB_INTERNAL bool stderrReportEnabled();

// The report's line, e.g.
//   HalvoZEB: zebsbSet: n<=0 (unit zebarith, line 19): status -5, Bad argument
// cut to `capacity - 1` bytes and ended by a newline and a zero; returns its
// length without the zero.
ZEB_INTERNAL size_t formatReportLine(char* line, size_t capacity, int32_t status,
                                     const char* funcName, const char* condition,
                                     const char* sourceUnit, int32_t lineNumber);

// Prints the report when the setting asks for it.
void printReportIfEnabled(int32_t status, const char* funcName, const char* condition,
                          const char* sourceUnit, int32_t lineNumber);

}  // namespace zeb
