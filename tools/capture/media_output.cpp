// Sets up the muxer and the two encoders with libavformat and libavcodec and moves packets from
// the encoders into the file. Lossless keeps every pixel and sample: FFV1 on 8-bit RGB (no
// chroma subsampling) and FLAC in Matroska. Web is what video sites take as it is: H.264 through
// libx264 at CRF 18 in yuv420p tagged BT.709, AAC at 192 kbit/s, MP4 with its index at the
// front so playback can start before the whole file is there. Main thread only.
#include "tools/capture/media_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "tools/capture/song_audio.h"
#include "tools/common/output_file.h"

namespace duskwind {

namespace {

constexpr int keyframeSeconds = 2;
constexpr int ffv1Slices = 12;
constexpr std::int64_t webAudioBitRate = 192000;
constexpr int ioBufferBytes = 1 << 16;

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool refuse(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// The output's own reason when one of its writes or seeks failed, else FFmpeg's.
std::string writeFailure(const MediaOutput* output, int code) {
    if (output->target != nullptr && !output->target->failure.empty()) {
        return "writing failed: " + output->target->failure;
    }
    return "writing failed: " + avText(code);
}

int writeBytes(void* opaque, std::uint8_t* bytes, int count) {
    return writeOutput(static_cast<OutputFile*>(opaque), bytes, static_cast<std::size_t>(count)) ? count
                                                                                                 : AVERROR(EIO);
}

std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<OutputFile*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return file->length;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += file->position;
        break;
    case SEEK_END:
        offset += file->length;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return seekOutput(file, offset) ? offset : AVERROR(EIO);
}

// Finds the encoder by name and makes its context; null with the reason.
AVCodecContext* newEncoder(const char* name, const char* what, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        *error = std::string("this FFmpeg has no ") + what + " encoder (" + name + ")";
        return nullptr;
    }
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    if (encoder == nullptr) {
        *error = std::string("out of memory for the ") + what + " encoder";
    }
    return encoder;
}

// Opens the encoder set up in its context; what names the settings in the reason for a refusal.
bool startEncoder(AVCodecContext* encoder, const AVOutputFormat* format, const std::string& what, std::string* error) {
    // Matroska and MP4 keep the codec's set-up in the file header, not in every keyframe.
    if ((format->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int opened = avcodec_open2(encoder, encoder->codec, nullptr);
    if (opened < 0) {
        return refuse(error, std::string("the ") + encoder->codec->name + " encoder refused " + what + ": " + avText(opened));
    }
    return true;
}

bool openVideoEncoder(MediaOutput* output, const MediaSettings& settings, std::string* error) {
    const bool lossless = settings.quality == Quality::lossless;
    AVCodecContext* video = lossless ? newEncoder("ffv1", "FFV1", error) : newEncoder("libx264", "H.264", error);
    output->video = video;
    if (video == nullptr) {
        return false;
    }
    video->width = settings.width;
    video->height = settings.height;
    video->time_base = AVRational{1, videoFramesPerSecond};
    video->framerate = AVRational{videoFramesPerSecond, 1};
    video->sample_aspect_ratio = AVRational{1, 1};
    video->thread_count = 0;  // as many as the machine has
    if (lossless) {
        // Packed 8-bit RGB, stored as FFV1 encodes RGB: no colour conversion, no subsampling.
        video->pix_fmt = AV_PIX_FMT_BGR0;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_IEC61966_2_1;
        video->colorspace = AVCOL_SPC_RGB;
        video->color_range = AVCOL_RANGE_JPEG;
        // Version 3 codes slices in parallel and checks each with a CRC; twelve slices keep
        // more threads busy than the default four, and the intro's frames come out 1 % smaller
        // too. The range coder with large contexts makes them a quarter smaller than the
        // default coder, for about half as much time again.
        video->slices = ffv1Slices;
        av_opt_set_int(video->priv_data, "level", 3, 0);
        av_opt_set_int(video->priv_data, "slicecrc", 1, 0);
        av_opt_set_int(video->priv_data, "coder", 1, 0);
        av_opt_set_int(video->priv_data, "context", 1, 0);
    } else {
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
        video->gop_size = keyframeSeconds * videoFramesPerSecond;
        av_opt_set(video->priv_data, "preset", "medium", 0);
        av_opt_set(video->priv_data, "crf", "18", 0);
        av_opt_set(video->priv_data, "profile", "high", 0);
    }
    return startEncoder(video, output->format,
                        std::to_string(settings.width) + " x " + std::to_string(settings.height), error);
}

bool openAudioEncoder(MediaOutput* output, const MediaSettings& settings, std::string* error) {
    const bool lossless = settings.quality == Quality::lossless;
    AVCodecContext* audio = lossless ? newEncoder("flac", "FLAC", error) : newEncoder("aac", "AAC", error);
    output->audio = audio;
    if (audio == nullptr) {
        return false;
    }
    audio->sample_rate = songRate;
    audio->time_base = AVRational{1, songRate};
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&audio->ch_layout, &stereo);
    if (lossless) {
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
    } else {
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->bit_rate = webAudioBitRate;
    }
    return startEncoder(audio, output->format, "44100 Hz stereo", error);
}

AVStream* addStream(AVFormatContext* file, const AVCodecContext* codec) {
    AVStream* stream = avformat_new_stream(file, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
        return nullptr;
    }
    stream->time_base = codec->time_base;
    return stream;
}

// Takes every packet the encoder has ready and writes it into the file.
bool drain(MediaOutput* output, AVCodecContext* codec, AVStream* stream, std::string* error) {
    for (;;) {
        const int received = avcodec_receive_packet(codec, output->packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            return refuse(error, std::string("the ") + codec->codec->name + " encoder failed: " + avText(received));
        }
        av_packet_rescale_ts(output->packet, codec->time_base, stream->time_base);
        output->packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(output->file, output->packet);
        if (written < 0) {
            return refuse(error, writeFailure(output, written));
        }
    }
}

bool encode(MediaOutput* output, AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string* error) {
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) {
        return refuse(error, std::string("the ") + codec->codec->name + " encoder failed: " + avText(sent));
    }
    return drain(output, codec, stream, error);
}

}  // namespace

bool openEncoders(MediaOutput* output, const MediaSettings& settings, std::string* error) {
    output->format = av_guess_format(settings.container == Container::matroska ? "matroska" : "mp4", nullptr, nullptr);
    if (output->format == nullptr) {
        return refuse(error, settings.container == Container::matroska ? "this FFmpeg cannot write Matroska"
                                                                        : "this FFmpeg cannot write MP4");
    }
    output->packet = av_packet_alloc();
    if (output->packet == nullptr) {
        return refuse(error, "out of memory for the encoders");
    }
    return openVideoEncoder(output, settings, error) && openAudioEncoder(output, settings, error);
}

bool beginMediaFile(MediaOutput* output, OutputFile* target, std::string* error) {
    output->target = target;
    // MP4's last step opens the file again by this name to read it back.
    const std::string& name = target->partialPath.empty() ? target->target : target->partialPath;
    if (avformat_alloc_output_context2(&output->file, output->format, nullptr, name.c_str()) < 0 ||
        output->file == nullptr) {
        return refuse(error, "out of memory for the muxer");
    }
    output->videoStream = addStream(output->file, output->video);
    output->audioStream = addStream(output->file, output->audio);
    if (output->videoStream == nullptr || output->audioStream == nullptr) {
        return refuse(error, "out of memory for the muxer's streams");
    }
    output->videoStream->avg_frame_rate = output->video->framerate;
    av_dict_set(&output->file->metadata, "title", "Duskwind intro", 0);
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
    output->io = buffer == nullptr ? nullptr
                                   : avio_alloc_context(buffer, ioBufferBytes, 1, target, nullptr, writeBytes,
                                                        target->seekable ? seekBytes : nullptr);
    if (output->io == nullptr) {
        av_free(buffer);
        return refuse(error, "out of memory for the muxer's buffer");
    }
    output->file->pb = output->io;
    output->file->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* muxerOptions = nullptr;
    if (std::string(output->format->name) == "mp4") {
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    const int header = avformat_write_header(output->file, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (header < 0) {
        return refuse(error, writeFailure(output, header));
    }
    return true;
}

bool encodeVideo(MediaOutput* output, const AVFrame* frame, std::string* error) {
    return encode(output, output->video, output->videoStream, frame, error);
}

bool encodeAudio(MediaOutput* output, const AVFrame* frame, std::string* error) {
    return encode(output, output->audio, output->audioStream, frame, error);
}

bool finishMediaFile(MediaOutput* output, std::string* error) {
    if (!encodeVideo(output, nullptr, error) || !encodeAudio(output, nullptr, error)) {
        return false;
    }
    const int trailer = av_write_trailer(output->file);
    if (trailer < 0) {
        return refuse(error, writeFailure(output, trailer));
    }
    // A buffered write that failed leaves its error on the muxer's output.
    avio_flush(output->io);
    if (output->io->error < 0) {
        return refuse(error, writeFailure(output, output->io->error));
    }
    return true;
}

void closeMediaOutput(MediaOutput* output) {
    if (output->io != nullptr) {
        // The muxer may have swapped the buffer it was given for one of its own.
        av_freep(&output->io->buffer);
        avio_context_free(&output->io);
    }
    if (output->file != nullptr) {
        output->file->pb = nullptr;
        avformat_free_context(output->file);
        output->file = nullptr;
    }
    avcodec_free_context(&output->video);
    avcodec_free_context(&output->audio);
    av_packet_free(&output->packet);
    output->videoStream = nullptr;
    output->audioStream = nullptr;
    output->target = nullptr;
}

}  // namespace duskwind
