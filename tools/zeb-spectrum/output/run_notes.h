// Warnings and notes about a run: each goes to stderr when it is found and
// again at the end of the printed summary, so that no result that needs a
// word of caution goes out without one.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

class RunNotes {
public:
    explicit RunNotes(std::string subject) : subject_(std::move(subject)) {}
    // Something that makes a number less than it seems.
    void warn(const std::string& text);
    // How the run read the input where that differs from what one expects.
    void note(const std::string& text);
    // The summary's lines, "warning: ..." and "note: ...", to out.
    void printSummary(FILE* out) const;
    bool empty() const { return lines_.empty(); }

private:
    std::string subject_;
    std::vector<std::string> lines_;
};
