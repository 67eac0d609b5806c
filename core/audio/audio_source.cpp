#include "audio/audio_source.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sndfile.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

std::string formatName(int format) {
    SF_FORMAT_INFO major{};
    major.format = format & SF_FORMAT_TYPEMASK;
    std::string text = "audio";
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name != nullptr)
        text = major.name;
    SF_FORMAT_INFO sub{};
    sub.format = format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name != nullptr)
        text += std::string(", ") + sub.name;
    return text;
}

// libsndfile trims the length of a WAV or AIFF file whose data ends early to
// the frames present and says so only in its log: the header's own count is
// taken from there, so that the cut can be reported.
int64_t framesInHeader(SNDFILE* file, const SF_INFO& sfInfo) {
    std::vector<char> log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
    const char* text = log.data();
    long long value = 0, present = 0;
    // AIFF: "Frame count read from 'COMM' chunk (288000) not equal ..."
    if (const char* at = strstr(text, "Frame count read from 'COMM' chunk ("))
        if (sscanf(at, "Frame count read from 'COMM' chunk (%lld)", &value) == 1 && value > sfInfo.frames)
            return value;
    // WAV and its kin: "data : 576000 (should be 32768)", in bytes.
    const char* data = strstr(text, "\ndata : ");
    const char* align = strstr(text, "Block Align");
    long long blockAlign = 0;
    if (data != nullptr && align != nullptr && sscanf(data, "\ndata : %lld (should be %lld)", &value, &present) == 2 &&
        sscanf(align, "Block Align : %lld", &blockAlign) == 1 && blockAlign > 0 && value > present &&
        value / blockAlign > sfInfo.frames)
        return value / blockAlign;
    return sfInfo.frames;
}

// libsndfile reads n-bit PCM as code / 2^(n-1): the largest code is one
// step below 1.
float fullScaleOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 127.0f / 128.0f;
        case SF_FORMAT_PCM_16: return 32767.0f / 32768.0f;
        case SF_FORMAT_PCM_24: return 8388607.0f / 8388608.0f;
        default: return 1.0f;
    }
}

class AudioFile final : public SampleSource {
public:
    AudioFile(SNDFILE* file, const SF_INFO& sfInfo, int channel) : file_(file), channel_(channel) {
        info_.rate = sfInfo.samplerate;
        info_.channels = sfInfo.channels;
        info_.frames = sfInfo.frames;
        // libsndfile gives the largest count when the stream does not say.
        info_.lengthKnown = sfInfo.frames < SF_COUNT_MAX;
        info_.headerFrames = info_.lengthKnown ? framesInHeader(file, sfInfo) : sfInfo.frames;
        info_.format = formatName(sfInfo.format);
        info_.fullScale = fullScaleOf(sfInfo.format);
        const int major = sfInfo.format & SF_FORMAT_TYPEMASK;
        info_.lengthEstimated = major == SF_FORMAT_MPEG;
        shortSamples_ = (sfInfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
                        (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64 ||
                         major == SF_FORMAT_RF64 || major == SF_FORMAT_AIFF);
        if (channel_ == kEachChannel && (info_.channels == 1 || info_.channels > kMostChannelsShown))
            channel_ = info_.channels == 1 ? 1 : kMixChannels;
    }
    ~AudioFile() override { sf_close(file_); }
    // Read as it arrives: what its header says of its length is not
    // relied on (a stream written by sox gives none), and it cannot seek.
    void streams() {
        info_.lengthKnown = false;
        info_.streamed = true;
        info_.headerFrames = info_.frames;
    }
    // What the file reads from, kept until it is closed.
    void keep(std::shared_ptr<void> stream) { stream_ = std::move(stream); }

    const AudioInfo& info() const override { return info_; }
    int outputs() const override { return channel_ == kEachChannel ? info_.channels : 1; }
    int channelOf(int output) const override { return channel_ == kEachChannel ? output + 1 : channel_; }

    bool selectFrames(int64_t first, int64_t count, int64_t promised) override {
        // A stream is only narrowed from where it stands, its start: it
        // then gives its length, the frames asked for.
        if (info_.streamed) {
            if (first != 0) return false;
            info_.lengthKnown = true;
        } else if (sf_seek(file_, first, SEEK_SET) != first) {
            return false;
        }
        info_.frames = count;
        info_.headerFrames = promised;
        left_ = count;
        return true;
    }

    int64_t read(float* const* dst, int64_t count) override {
        count = std::min(count, left_);
        const int64_t got = readFrames(dst, count);
        if (got > 0) left_ -= got;
        return got;
    }

    std::string error() const override { return error_; }

private:
    int64_t readFrames(float* const* dst, int64_t count) {
        const int channels = info_.channels;
        if (channels == 1) return readInterleaved(dst[0], count);
        // Several channels arrive interleaved: read a chunk at a time.
        constexpr int64_t kChunkFrames = 4096;
        interleaved_.resize(static_cast<size_t>(kChunkFrames) * channels);
        int64_t done = 0;
        while (done < count) {
            const int64_t want = std::min(kChunkFrames, count - done);
            const int64_t got = readInterleaved(interleaved_.data(), want);
            if (got < 0) return -1;
            const float* frame = interleaved_.data();
            if (channel_ == kEachChannel) {
                for (int64_t f = 0; f < got; ++f, frame += channels)
                    for (int c = 0; c < channels; ++c) dst[c][done + f] = frame[c];
            } else if (channel_ > 0) {
                for (int64_t f = 0; f < got; ++f, frame += channels) dst[0][done + f] = frame[channel_ - 1];
            } else {
                for (int64_t f = 0; f < got; ++f, frame += channels) {
                    double sum = 0.0;
                    for (int c = 0; c < channels; ++c) sum += frame[c];
                    dst[0][done + f] = static_cast<float>(sum / channels);
                }
            }
            done += got;
            if (got == 0) break;
        }
        return done;
    }

    // libsndfile turns 16-bit PCM into floats a few kilobytes per read
    // call; read as shorts, the samples arrive in one read and convert in a
    // loop that vectorises, to the same values (x / 32768 is exact).
    int64_t readInterleaved(float* dst, int64_t frames) {
        if (!shortSamples_) return checked(sf_readf_float(file_, dst, frames));
        constexpr int64_t kChunkSamples = 1 << 16;
        const int channels = info_.channels;
        const int64_t chunkFrames = std::max<int64_t>(1, kChunkSamples / channels);
        shorts_.resize(static_cast<size_t>(chunkFrames) * channels);
        int64_t done = 0;
        while (done < frames) {
            const int64_t want = std::min(chunkFrames, frames - done);
            const int64_t got = checked(sf_readf_short(file_, shorts_.data(), want));
            if (got < 0) return -1;
            toFloats(shorts_.data(), got * channels, dst + done * channels);
            done += got;
            if (got < want) break;
        }
        return done;
    }

    static void toFloats(const short* __restrict from, int64_t count, float* __restrict to) {
        for (int64_t i = 0; i < count; ++i) to[i] = static_cast<float>(from[i]) * (1.0f / 32768.0f);
    }

    int64_t checked(sf_count_t got) {
        if (sf_error(file_) != SF_ERR_NO_ERROR) {
            error_ = std::string("read error: ") + sf_strerror(file_);
            return -1;
        }
        return got;
    }

    SNDFILE* file_;
    int channel_;
    AudioInfo info_;
    int64_t left_ = INT64_MAX;  // frames still to read
    std::vector<float> interleaved_;
    bool shortSamples_ = false;  // 16-bit PCM, read as shorts
    std::vector<short> shorts_;
    std::string error_;
    std::shared_ptr<void> stream_;
};

// Bytes in memory, read through libsndfile's virtual I/O.
struct MemoryStream {
    std::shared_ptr<const std::vector<char>> bytes;
    sf_count_t at = 0;

    static sf_count_t length(void* self) { return static_cast<sf_count_t>(of(self).bytes->size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        MemoryStream& m = of(self);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : length(self);
        if (base + offset < 0 || base + offset > length(self)) return -1;
        return m.at = base + offset;
    }
    static sf_count_t read(void* to, sf_count_t count, void* self) {
        MemoryStream& m = of(self);
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, length(self) - m.at));
        memcpy(to, m.bytes->data() + m.at, static_cast<size_t>(n));
        m.at += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return of(self).at; }
    static MemoryStream& of(void* self) { return *static_cast<MemoryStream*>(self); }
};

SF_VIRTUAL_IO gMemoryIo = {MemoryStream::length, MemoryStream::seek, MemoryStream::read, MemoryStream::write,
                           MemoryStream::tell};

std::unique_ptr<SampleSource> openOpened(SNDFILE* file, const SF_INFO& sfInfo, int channel, std::string& reason,
                                         std::shared_ptr<MemoryStream> memory);

// libsndfile reads the descriptor and closes it with the file.
std::unique_ptr<SampleSource> openDescriptor(int fd, int channel, std::string& reason, bool streamed = false) {
    SF_INFO sfInfo{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &sfInfo, SF_TRUE);
    if (file == nullptr) {
        reason = std::string("not an audio file that libsndfile reads (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    std::unique_ptr<SampleSource> source = openOpened(file, sfInfo, channel, reason, nullptr);
    if (source && streamed) static_cast<AudioFile&>(*source).streams();
    return source;
}

std::unique_ptr<SampleSource> openOpened(SNDFILE* file, const SF_INFO& sfInfo, int channel, std::string& reason,
                                         std::shared_ptr<MemoryStream> memory) {
    if (sfInfo.frames <= 0 || sfInfo.samplerate <= 0 || sfInfo.channels <= 0) {
        sf_close(file);
        reason = "has no audio frames";
        return nullptr;
    }
    if (channel > sfInfo.channels) {
        sf_close(file);
        reason = "has no channel " + std::to_string(channel) + " (it has " + std::to_string(sfInfo.channels) +
                 (sfInfo.channels == 1 ? " channel)" : " channels)");
        return nullptr;
    }
    auto source = std::make_unique<AudioFile>(file, sfInfo, channel);
    source->keep(std::move(memory));
    return source;
}

}  // namespace

std::unique_ptr<SampleSource> openAudioFile(const std::string& path, int channel, std::string& reason) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        reason = errno == ENOENT ? "no such file" : strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "is a directory, not an audio file";
        return nullptr;
    }
    // Pipes and devices cannot be checked against the outputs.
    if (!S_ISREG(st.st_mode)) {
        reason = "is not a regular file";
        return nullptr;
    }
    // Opened here so that the system's reason reaches the user unchanged.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        reason = std::string("cannot be read: ") + strerror(errno);
        return nullptr;
    }
    return openDescriptor(fd, channel, reason);
}

std::unique_ptr<SampleSource> openAudioDescriptor(int fd, int channel, std::string& reason, bool streamed) {
    return openDescriptor(fd, channel, reason, streamed);
}

std::unique_ptr<SampleSource> openAudioBytes(std::shared_ptr<const std::vector<char>> bytes, int channel,
                                             std::string& reason) {
    auto memory = std::make_shared<MemoryStream>();
    memory->bytes = std::move(bytes);
    SF_INFO sfInfo{};
    SNDFILE* file = sf_open_virtual(&gMemoryIo, SFM_READ, &sfInfo, memory.get());
    if (file == nullptr) {
        reason = std::string("not an audio file that libsndfile reads (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    return openOpened(file, sfInfo, channel, reason, std::move(memory));
}

int audioFormatOf(std::shared_ptr<const std::vector<char>> bytes) {
    MemoryStream memory;
    memory.bytes = std::move(bytes);
    SF_INFO sfInfo{};
    SNDFILE* file = sf_open_virtual(&gMemoryIo, SFM_READ, &sfInfo, &memory);
    if (file == nullptr) return 0;
    sf_close(file);
    return sfInfo.format & SF_FORMAT_TYPEMASK;
}
