/*
 * Opens an audio file through libsndfile and delivers its frames as float samples, one output
 * stream per channel or a single stream for a chosen channel or the mix. openAudioFile rejects
 * unusable paths and channels with a short reason, then hands the open handle to an AudioFile,
 * which fills in its AudioInfo once on construction. Each read continues where the last one
 * stopped, because the position lives in the shared libsndfile handle. A read that returns -1
 * leaves its text for error().
 */
#include "audio_source.h"

#include <errno.h>
#include <fcntl.h>
#include <sndfile.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The type and the subtype sit in separate bit fields of the format, so each is masked out and
// looked up on its own. If the type is unknown the text starts with "audio", and an unknown
// subtype is left off.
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
    // One byte fewer than the buffer is offered to the library, so the last byte stays zero and
    // the string searches below always end.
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
    // The log counts bytes, so they are divided by the block align: 576000 bytes at 2 bytes a
    // frame give 288000 frames, against 16384 for the 32768 bytes present. Unless every field
    // parses and the result exceeds the frames found, the library's own count stands.
    if (data != nullptr && align != nullptr && sscanf(data, "\ndata : %lld (should be %lld)", &value, &present) == 2 &&
        sscanf(align, "Block Align : %lld", &blockAlign) == 1 && blockAlign > 0 && value > present &&
        value / blockAlign > sfInfo.frames)
        return value / blockAlign;
    return sfInfo.frames;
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
        // Settled once here, since outputs(), channelOf() and read() all branch on channel_. A
        // mono file becomes plain channel 1, and a file with more channels than can be shown falls
        // back to the mix.
        if (channel_ == kEachChannel && (info_.channels == 1 || info_.channels > kMostChannelsShown))
            channel_ = info_.channels == 1 ? 1 : kMixChannels;
    }
    ~AudioFile() override { sf_close(file_); }

    const AudioInfo& info() const override { return info_; }
    int outputs() const override { return channel_ == kEachChannel ? info_.channels : 1; }
    int channelOf(int output) const override { return channel_ == kEachChannel ? output + 1 : channel_; }

    // Fills dst[0] up to dst[outputs() - 1], each with room for count samples. An error in a later
    // chunk returns -1 even though earlier chunks are already written, so the buffers must then be
    // discarded.
    int64_t read(float* const* dst, int64_t count) override {
        const int channels = info_.channels;
        if (channels == 1) return checked(sf_readf_float(file_, dst[0], count));
        // Several channels arrive interleaved: read a chunk at a time.
        constexpr int64_t kChunkFrames = 4096;
        // The size is the same on each call, so only the first one allocates.
        interleaved_.resize(static_cast<size_t>(kChunkFrames) * channels);
        int64_t done = 0;
        while (done < count) {
            const int64_t want = std::min(kChunkFrames, count - done);
            const int64_t got = checked(sf_readf_float(file_, interleaved_.data(), want));
            if (got < 0) return -1;
            const float* frame = interleaved_.data();
            if (channel_ == kEachChannel) {
                for (int64_t f = 0; f < got; ++f, frame += channels)
                    for (int c = 0; c < channels; ++c) dst[c][done + f] = frame[c];
            } else if (channel_ > 0) {
                for (int64_t f = 0; f < got; ++f, frame += channels) dst[0][done + f] = frame[channel_ - 1];
            } else {
                for (int64_t f = 0; f < got; ++f, frame += channels) {
                    // Dividing by the channel count makes the mix an average, which cannot exceed
                    // the loudest channel: 0.5 and 0.25 give 0.375.
                    double sum = 0.0;
                    for (int c = 0; c < channels; ++c) sum += frame[c];
                    dst[0][done + f] = static_cast<float>(sum / channels);
                }
            }
            done += got;
            // A short chunk is not taken as the end; only a chunk of zero frames stops the loop
            // early.
            if (got == 0) break;
        }
        return done;
    }

    std::string error() const override { return error_; }

private:
    // A short count alone cannot tell the end of the file from a failure, so the handle's error
    // state is asked after each read.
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
    std::vector<float> interleaved_;
    std::string error_;
};

}  // namespace

std::unique_ptr<SampleSource> openAudioFile(const std::string& path, int channel, std::string& reason) {
    struct stat st {};
    // Checked before open(), which would block on a named pipe that has no writer.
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
    SF_INFO sfInfo{};
    // SF_TRUE passes the descriptor to libsndfile, so sf_close also closes it and fd is not closed
    // here.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &sfInfo, SF_TRUE);
    if (file == nullptr) {
        // There is no handle to ask after a failed open, so the null argument fetches the
        // library's global error.
        reason = std::string("not an audio file that libsndfile reads (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (sfInfo.frames <= 0 || sfInfo.samplerate <= 0 || sfInfo.channels <= 0) {
        sf_close(file);
        reason = "has no audio frames";
        return nullptr;
    }
    // Channels count from 1, so a file with 2 channels accepts 2 and refuses 3. Until the
    // AudioFile exists, each early return has to close the handle itself.
    if (channel > sfInfo.channels) {
        sf_close(file);
        reason = "has no channel " + std::to_string(channel) + " (it has " + std::to_string(sfInfo.channels) +
                 (sfInfo.channels == 1 ? " channel)" : " channels)");
        return nullptr;
    }
    return std::make_unique<AudioFile>(file, sfInfo, channel);
}
