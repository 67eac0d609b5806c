/*
 * Prints each message to stderr at once under the subject's name and keeps it without that prefix,
 * so that printSummary can repeat them all in order.
 */
#include "run_notes.h"

#include <stdio.h>

void RunNotes::warn(const std::string& text) {
    fprintf(stderr, "zeb-spectrum: %s: warning: %s\n", subject_.c_str(), text.c_str());
    lines_.push_back("warning: " + text);
}

void RunNotes::note(const std::string& text) {
    fprintf(stderr, "zeb-spectrum: %s: note: %s\n", subject_.c_str(), text.c_str());
    lines_.push_back("note: " + text);
}

void RunNotes::printSummary(FILE* out) const {
    if (lines_.empty()) return;
    fprintf(out, "\n");
    for (const std::string& line : lines_) fprintf(out, "%s\n", line.c_str());
}
