// Gathers the song's frames into encoder blocks. FLAC takes them as they are (interleaved
// signed 16-bit); AAC takes planar floats, each sample divided by 32768, which is exact. An
// encoder that does not take a short last block gets it padded with silence. Main thread only.
#include "tools/capture/audio_frames.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "tools/capture/media_output.h"

namespace duskwind {

namespace {

// For encoders that take blocks of any size.
constexpr int anySizeBlockFrames = 4096;

// Writes count stereo frames into the block from position at. The caller keeps at + count within
// blockFrames, as nothing is checked here. A format other than interleaved 16-bit is taken to be
// planar float.
void store(AVFrame* frame, int at, const std::int16_t* frames, int count) {
    if (frame->format == AV_SAMPLE_FMT_S16) {
        // A stereo frame of 16-bit samples is 4 bytes, so both the offset and the length are in
        // fours.
        std::memcpy(frame->data[0] + static_cast<std::size_t>(at) * 4, frames, static_cast<std::size_t>(count) * 4);
        return;
    }
    float* left = reinterpret_cast<float*>(frame->data[0]) + at;
    float* right = reinterpret_cast<float*>(frame->data[1]) + at;
    for (int i = 0; i < count; ++i) {
        // -32768 becomes -1.0 and 16384 becomes 0.5; the divisor is a power of two, so no
        // precision is lost.
        left[i] = static_cast<float>(frames[2 * i]) / 32768.0f;
        right[i] = static_cast<float>(frames[2 * i + 1]) / 32768.0f;
    }
}

// Encodes what has been gathered and makes the block ready for refilling. The timestamp counts
// samples: full blocks of 1024 are stamped 0, 1024, 2048 and so on.
bool sendBlock(AudioFeeder* feeder, MediaOutput* output, std::string* error) {
    feeder->frame->nb_samples = feeder->filled;
    feeder->frame->pts = feeder->sent;
    if (!encodeAudio(output, feeder->frame, error)) {
        return false;
    }
    feeder->sent += feeder->filled;
    feeder->filled = 0;
    // Back to the full size before the next call, which may allocate a new buffer and sizes it by
    // nb_samples.
    feeder->frame->nb_samples = feeder->blockFrames;
    // The encoder may still hold a reference to the samples just sent; without this, the next
    // store could overwrite them.
    if (av_frame_make_writable(feeder->frame) < 0) {
        *error = "out of memory for the audio frames";
        return false;
    }
    return true;
}

}  // namespace

// On failure the frame may be partly set up; it stays in the feeder for destroyAudioFeeder to
// free.
bool createAudioFeeder(AudioFeeder* feeder, const MediaOutput& output, std::string* error) {
    const AVCodecContext* encoder = output.audio;
    const bool anySize = (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    feeder->blockFrames = encoder->frame_size > 0 && !anySize ? encoder->frame_size : anySizeBlockFrames;
    feeder->shortLastBlock = anySize || (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    feeder->frame = av_frame_alloc();
    if (feeder->frame == nullptr) {
        *error = "out of memory for the audio frames";
        return false;
    }
    // Format, sample count and channel layout must be set before av_frame_get_buffer, which works
    // out the buffer size from them.
    feeder->frame->format = encoder->sample_fmt;
    feeder->frame->sample_rate = encoder->sample_rate;
    feeder->frame->nb_samples = feeder->blockFrames;
    if (av_channel_layout_copy(&feeder->frame->ch_layout, &encoder->ch_layout) < 0 ||
        av_frame_get_buffer(feeder->frame, 0) < 0) {
        *error = "out of memory for the audio frames";
        return false;
    }
    return true;
}

// With blocks of 1024, a first call with 882 frames only fills; a second takes 142, sends the
// block and keeps the other 740 for later.
bool feedAudio(AudioFeeder* feeder, MediaOutput* output, const std::int16_t* frames, std::size_t count,
               std::string* error) {
    while (count > 0) {
        const int take = static_cast<int>(std::min(count, static_cast<std::size_t>(feeder->blockFrames - feeder->filled)));
        store(feeder->frame, feeder->filled, frames, take);
        feeder->filled += take;
        frames += static_cast<std::size_t>(take) * 2;
        count -= static_cast<std::size_t>(take);
        if (feeder->filled == feeder->blockFrames && !sendBlock(feeder, output, error)) {
            return false;
        }
    }
    return true;
}

// Call once, after the last feedAudio and before the file is finished. For 132300 frames in blocks
// of 1024, 204 are left over; an encoder without short last blocks gets 820 frames of silence
// after them.
bool finishAudio(AudioFeeder* feeder, MediaOutput* output, std::string* error) {
    if (feeder->filled == 0) {
        return true;
    }
    if (!feeder->shortLastBlock) {
        const int missing = feeder->blockFrames - feeder->filled;
        av_samples_set_silence(feeder->frame->data, feeder->filled, missing, feeder->frame->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(feeder->frame->format));
        feeder->filled = feeder->blockFrames;
    }
    return sendBlock(feeder, output, error);
}

// av_frame_free accepts a null frame and sets the pointer to null, which is why a second call does
// nothing.
void destroyAudioFeeder(AudioFeeder* feeder) { av_frame_free(&feeder->frame); }

}  // namespace duskwind
