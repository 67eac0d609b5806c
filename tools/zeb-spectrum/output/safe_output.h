// Output files that never destroy what is there: the target is checked
// first, written through a temporary file beside it and renamed over it
// only when complete.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <string>

enum class OutputKind { Png, Svg, Pdf, Csv, Npy, Axes };

// The input's path without its extension: "rec/take1" for "rec/take1.wav".
std::string withoutExtension(const std::string& input);
// NAME-<suffix>.png beside the input (its extension dropped).
std::string derivedOutputName(const std::string& input, const std::string& suffix);
// pattern with every {} replaced by stem.
std::string expandName(const std::string& pattern, const std::string& stem);

// Empty when path may be written, otherwise the reason it may not: it is the
// input, a directory or something other than a regular file, or an existing
// file that is not of this kind (so nothing else gets overwritten).
std::string outputRefusal(const std::string& path, const std::string& input, OutputKind kind);

class SafeOutput {
public:
    SafeOutput() = default;
    ~SafeOutput();  // removes the temporary file unless committed
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Creates the temporary file; on failure returns false with the reason.
    bool open(const std::string& path, std::string& reason);
    // Writes straight to standard output instead (-o -); commit flushes it.
    void openStandardOutput();
    FILE* file() { return file_; }
    // Flushes, closes and renames the temporary file over the target.
    bool commit(std::string& reason);
    const std::string& path() const { return path_; }
    // Why writing failed: "cannot be written: No space left on device"; the
    // system's reason is kept from the write that failed, whichever writer
    // (cairo, the CSV, the .npy) made it.
    std::string failure() const;

private:
    void discard();
    static ssize_t writeCookie(void* self, const char* data, size_t size);
    static int seekCookie(void* self, off64_t* offset, int whence);
    static int closeCookie(void* self);
    std::string path_;
    std::string temporary_;
    FILE* file_ = nullptr;
    int fd_ = -1;
    int error_ = 0;  // errno of the first write that failed
    int slot_ = -1;
    bool toStandardOutput_ = false;
};

// Removes every temporary file still open when the process is interrupted.
void removeTemporaryFilesOnSignals();
