#include "standard_input.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "audio/audio_source.h"

namespace {

// Enough for the header of every format libsndfile reads.
constexpr size_t kHeadBytes = size_t{1} << 20;

// Reads into buffer up to its size; the count read, -1 on an error.
ssize_t readUpTo(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool writeAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Formats libsndfile reads from a pipe front to back.
bool readsAsItArrives(int format) {
    switch (format) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU:
        case SF_FORMAT_OGG:
            return true;
        default:
            return false;
    }
}

// The head already read, then the rest of standard input, into a pipe that
// libsndfile reads. SIGPIPE is blocked in this thread alone: when the
// reader stops early the write fails and the thread ends.
void relay(std::shared_ptr<const std::vector<char>> head, int out) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    if (writeAll(out, head->data(), head->size())) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = readUpTo(STDIN_FILENO, buffer.data(), buffer.size());
            if (got <= 0 || !writeAll(out, buffer.data(), static_cast<size_t>(got))) break;
        }
    }
    close(out);
}

std::unique_ptr<SampleSource> streamed(std::shared_ptr<const std::vector<char>> head, int channel,
                                       std::string& reason) {
    int ends[2];
    if (pipe(ends) != 0) {
        reason = std::string("cannot be read: ") + strerror(errno);
        return nullptr;
    }
    std::thread(relay, std::move(head), ends[1]).detach();
    return openAudioDescriptor(ends[0], channel, reason, true);
}

// The head and the rest of standard input in an unlinked temporary file in
// TMPDIR, up to limit bytes.
std::unique_ptr<SampleSource> copied(const std::vector<char>& head, int channel, int64_t limit,
                                     std::string& reason) {
    const char* directory = getenv("TMPDIR");
    std::string pattern = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                          "/zeb-spectrum-stdin-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        reason = std::string("cannot be kept in a temporary file: ") + strerror(errno);
        return nullptr;
    }
    // Gone from TMPDIR at once, whatever happens next; the descriptor keeps it.
    unlink(name.data());
    const auto tooLong = [&] {
        reason = "holds more than " + sizeText(limit) +
                 ", the most copied to a temporary file to be read by seeking (a FLAC stream, or --start); "
                 "--stdin-limit SIZE raises the bound, and a WAV, AIFF, AU or Ogg stream without --start is read "
                 "as it arrives";
        close(fd);
        return nullptr;
    };
    if (static_cast<int64_t>(head.size()) > limit) return tooLong();
    if (!writeAll(fd, head.data(), head.size())) {
        reason = std::string("cannot be kept in a temporary file: ") + strerror(errno);
        close(fd);
        return nullptr;
    }
    int64_t kept = static_cast<int64_t>(head.size());
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = readUpTo(STDIN_FILENO, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            reason = std::string("cannot be read: ") + strerror(errno);
            close(fd);
            return nullptr;
        }
        if (kept + got > limit) return tooLong();
        if (!writeAll(fd, buffer.data(), static_cast<size_t>(got))) {
            reason = std::string("cannot be kept in a temporary file: ") + strerror(errno);
            close(fd);
            return nullptr;
        }
        kept += got;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        reason = std::string("cannot be read back: ") + strerror(errno);
        close(fd);
        return nullptr;
    }
    return openAudioDescriptor(fd, channel, reason, false);
}

}  // namespace

std::string sizeText(int64_t bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    char text[64];
    if (unit == 0 || value == static_cast<double>(static_cast<int64_t>(value)))
        snprintf(text, sizeof text, "%lld %s", static_cast<long long>(value), units[unit]);
    else
        snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::unique_ptr<SampleSource> openStandardInput(int channel, bool mustSeek, int64_t copyLimit,
                                                std::string& reason) {
    // A file redirected to standard input, from its start, is read in place.
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0) {
        const int fd = dup(STDIN_FILENO);
        if (fd >= 0) return openAudioDescriptor(fd, channel, reason, false);
    }
    auto head = std::make_shared<std::vector<char>>(kHeadBytes);
    const ssize_t got = readUpTo(STDIN_FILENO, head->data(), head->size());
    if (got < 0) {
        reason = std::string("cannot be read: ") + strerror(errno);
        return nullptr;
    }
    head->resize(static_cast<size_t>(got));
    // All of it arrived within the head: read from memory, seeking included.
    if (head->size() < kHeadBytes) return openAudioBytes(head, channel, reason);
    const int format = audioFormatOf(head);
    if (format == 0) {
        reason = "not an audio file that libsndfile reads (its first " + sizeText(kHeadBytes) + " is not one)";
        return nullptr;
    }
    if (!mustSeek && readsAsItArrives(format)) return streamed(head, channel, reason);
    return copied(*head, channel, copyLimit, reason);
}
