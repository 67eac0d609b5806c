// Times on the command line: seconds ("90", "2.5") or clock times
// ("1:30", "01:02:03.250"), as audio editors show them.
#pragma once

#include <string>

// Reads SECONDS, MM:SS[.fff] or HH:MM:SS[.fff] into seconds; false for
// anything else (negative, a field of 60 or more after the first, text).
bool parseTime(const std::string& text, double& seconds);
