/*
 * Writes an output under a temporary name and renames it over its target only when all of it is on
 * disk. A SafeOutput goes through open, writes to its stream and commit; discard, which the
 * destructor calls too, drops whatever was not committed. The stream runs through the cookie
 * functions, which keep the first write error in error_ for the message. Temporary names are also
 * copied to a global table, from which the signal handler removes the files. The free functions
 * build output names and refuse targets that hold something else.
 */
#include "safe_output.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "spectrogram_axes.h"

namespace {

// Temporary names for the signal handler, which may only unlink them.
constexpr int kSlots = 8;
// Plain fixed arrays, because a signal handler may not allocate or rely on a std::string that is
// being changed.
char gTemporaryNames[kSlots][4096];
volatile sig_atomic_t gSlotUsed[kSlots];

// -1 when the name is too long or every slot is taken. The output still works then, but the
// handler does not know its temporary file.
int claimSlot(const std::string& name) {
    if (name.size() >= sizeof gTemporaryNames[0]) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!gSlotUsed[i]) {
            // The name goes in before the flag is set: a signal between the two must find the slot
            // still unused.
            memcpy(gTemporaryNames[i], name.c_str(), name.size() + 1);
            gSlotUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void onSignal(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (gSlotUsed[i]) unlink(gTemporaryNames[i]);
    // _exit runs no destructors and flushes no streams, neither of which is allowed in a handler.
    // The status follows the shell's convention: SIGINT, 2, gives 130.
    _exit(128 + signal);
}

// length may be at most the 64 bytes of head. A file that cannot be read or is shorter than the
// prefix does not match, so outputRefusal refuses it.
bool startsWith(const std::string& path, const char* prefix, size_t length) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char head[64] = {};
    const size_t got = fread(head, 1, length, f);
    fclose(f);
    return got == length && memcmp(head, prefix, length) == 0;
}

}  // namespace

std::string withoutExtension(const std::string& input) {
    const size_t slash = input.find_last_of('/');
    const size_t dot = input.find_last_of('.');
    // A dot in a folder's name does not count: "a.b/take" stays whole. Only the last extension
    // goes, so "take.1.wav" becomes "take.1".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return hasExtension ? input.substr(0, dot) : input;
}

std::string derivedOutputName(const std::string& input, const std::string& suffix) {
    return withoutExtension(input) + "-" + suffix + ".png";
}

std::string expandName(const std::string& pattern, const std::string& stem) {
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The stem is not searched again, so a "{}" in the input's own name stays as it is. A lone
        // "{" is copied like any other character.
        if (pattern.compare(i, 2, "{}") == 0) {
            name += stem;
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

std::string outputRefusal(const std::string& path, const std::string& input, OutputKind kind) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) return {};  // a new file
    struct stat source {};
    if (!input.empty() && stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
        return "is the input file; not overwritten";
    if (S_ISDIR(target.st_mode)) return "is a directory";
    // Renaming over a device or a named pipe would replace it with an ordinary file.
    if (!S_ISREG(target.st_mode)) return "is not a regular file; not overwritten";
    // An empty file has no content to lose and no signature to compare.
    if (target.st_size == 0) return {};
    // An earlier output of the same kind may be replaced; a file that starts differently is taken
    // for something else that was named by mistake.
    switch (kind) {
        case OutputKind::Png:
            if (!startsWith(path, "\x89PNG\r\n\x1a\n", 8)) return "exists and is not a PNG image; not overwritten";
            break;
        case OutputKind::Svg:
            if (!startsWith(path, "<?xml", 5) && !startsWith(path, "<svg", 4))
                return "exists and is not an SVG image; not overwritten";
            break;
        case OutputKind::Pdf:
            if (!startsWith(path, "%PDF-", 5)) return "exists and is not a PDF document; not overwritten";
            break;
        case OutputKind::Csv:
            // The averaged spectrum's header starts with the frequency, the spectrogram's with the
            // time.
            if (!startsWith(path, "frequency_hz,", 13) && !startsWith(path, "time_s,", 7))
                return "exists and is not a CSV file of zeb-spectrum; not overwritten";
            break;
        case OutputKind::Npy:
            if (!startsWith(path, "\x93NUMPY", 6)) return "exists and is not a NumPy .npy file; not overwritten";
            break;
        case OutputKind::Axes:
            if (!startsWith(path, kAxesSignature, strlen(kAxesSignature)))
                return "exists and is not an axes file of zeb-spectrum; not overwritten";
            break;
    }
    return {};
}

SafeOutput::~SafeOutput() { discard(); }

// The stream is closed before the descriptor, because fclose may still write buffered data through
// fd_. Each member is reset once released, so a second call does nothing.
void SafeOutput::discard() {
    if (toStandardOutput_) {
        // Standard output belongs to the process and is not closed here.
        file_ = nullptr;
        return;
    }
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    if (slot_ >= 0) gSlotUsed[slot_] = 0;
    slot_ = -1;
}

// The stream writes through these, so that the reason of a failed write is
// kept for the message rather than lost in the writer's own error codes.
ssize_t SafeOutput::writeCookie(void* self, const char* data, size_t size) {
    SafeOutput& out = *static_cast<SafeOutput*>(self);
    size_t done = 0;
    while (done < size) {
        // write may take only part of the data, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t put = write(out.fd_, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // Only the first error is kept, since later ones tend to follow from it. A write that
            // takes nothing without giving an error counts as a full disk.
            if (out.error_ == 0) out.error_ = put < 0 ? errno : ENOSPC;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

// NpyWriter::finish needs this to go back to its header: a cookie stream without a seek function
// cannot be repositioned. The new position is handed back through offset.
int SafeOutput::seekCookie(void* self, off64_t* offset, int whence) {
    SafeOutput& out = *static_cast<SafeOutput*>(self);
    const off_t at = lseek(out.fd_, static_cast<off_t>(*offset), whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

// The descriptor stays open for fsync; discard and commit close it.
int SafeOutput::closeCookie(void*) { return 0; }

std::string SafeOutput::failure() const {
    return error_ != 0 ? std::string("cannot be written: ") + strerror(error_) : std::string("cannot be written");
}

// The temporary file lies in the target's own directory, because rename cannot move a file between
// file systems.
bool SafeOutput::open(const std::string& path, std::string& reason) {
    path_ = path;
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkstemp writes the chosen name into its argument, so it needs a writable, terminated buffer.
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        reason = std::string("cannot be written: ") + strerror(errno);
        return false;
    }
    fd_ = fd;
    temporary_ = name.data();
    slot_ = claimSlot(temporary_);
    // mkstemp makes the file private; the result gets the usual mode.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives the
    // file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    cookie_io_functions_t functions{};
    functions.write = writeCookie;
    functions.seek = seekCookie;
    functions.close = closeCookie;
    // The stream keeps this as its cookie: the object must stay at its address while the stream is
    // open.
    file_ = fopencookie(this, "wb", functions);
    if (file_ == nullptr) {
        reason = std::string("cannot be written: ") + strerror(errno);
        discard();
        return false;
    }
    setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    return true;
}

void SafeOutput::openStandardOutput() {
    path_ = "standard output";
    file_ = stdout;
    toStandardOutput_ = true;
}

// The order matters: flush, fsync, close, then rename. The target's name moves to the new file
// only after its data has reached the disk, so until then the old content stays in place.
bool SafeOutput::commit(std::string& reason) {
    // Null when nothing was opened, the open failed, or the output was already committed or
    // discarded.
    if (file_ == nullptr) {
        reason = failure();
        return false;
    }
    if (toStandardOutput_) {
        file_ = nullptr;
        if (fflush(stdout) == 0 && !ferror(stdout)) return true;
        reason = std::string("cannot be written: ") + strerror(errno);
        return false;
    }
    bool written = fflush(file_) == 0 && !ferror(file_);
    fclose(file_);
    file_ = nullptr;
    if (written && fsync(fd_) != 0 && error_ == 0) {
        error_ = errno;
        written = false;
    }
    if (written && close(fd_) != 0 && error_ == 0) {
        error_ = errno;
        written = false;
    }
    if (written) fd_ = -1;
    // error_ is tested as well, because it remembers a write that failed earlier in the run.
    if (!written || error_ != 0) {
        reason = failure();
        discard();
        return false;
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        reason = std::string("cannot be written: ") + strerror(errno);
        discard();
        return false;
    }
    // The temporary name no longer exists after the rename. With it cleared, discard has nothing
    // to unlink and just frees the slot.
    temporary_.clear();
    discard();
    return true;
}

void removeTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SIGPIPE is among them because a plot or CSV may go to a pipe whose reader leaves while other
    // outputs are still temporary.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &action, nullptr);
}
