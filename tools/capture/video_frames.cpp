// The picture's conversion for the encoder. The GL rows are read bottom first through a
// negative stride. To RGB the conversion is exact (RGB565 is widened by repeating its top bits,
// so white stays 255 as a 16-bit screen shows it); to yuv420p it uses BT.709 coefficients into
// the limited range the file is tagged with, with the chroma filtered from full-width input.
// Main thread only.
#include "tools/capture/video_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "tools/capture/offscreen_gl.h"

namespace duskwind {

bool createVideoConverter(VideoConverter* converter, const OffscreenGl& gl, const AVCodecContext* encoder,
                          std::string* error) {
    const AVPixelFormat source = gl.depth == 16 ? AV_PIX_FMT_RGB565 : AV_PIX_FMT_RGBA;
    const bool toYuv = encoder->pix_fmt == AV_PIX_FMT_YUV420P;
    // Point sampling changes nothing at equal sizes; it keeps RGB to RGB an exact copy. Bit-exact
    // mode is left off: it would widen RGB565 by shifting alone, and white would become 248.
    const int flags = toYuv ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP : SWS_POINT | SWS_ACCURATE_RND;
    converter->scaler = sws_getContext(gl.width, gl.height, source, encoder->width, encoder->height, encoder->pix_fmt,
                                       flags, nullptr, nullptr, nullptr);
    if (converter->scaler == nullptr) {
        *error = "libswscale cannot convert the picture for the encoder";
        return false;
    }
    if (toYuv) {
        const int* rgb = sws_getCoefficients(SWS_CS_DEFAULT);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in, limited-range BT.709 out; brightness, contrast and saturation kept.
        sws_setColorspaceDetails(converter->scaler, rgb, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    converter->frame = av_frame_alloc();
    if (converter->frame == nullptr) {
        *error = "out of memory for the video frames";
        return false;
    }
    converter->frame->format = encoder->pix_fmt;
    converter->frame->width = encoder->width;
    converter->frame->height = encoder->height;
    converter->frame->color_primaries = encoder->color_primaries;
    converter->frame->color_trc = encoder->color_trc;
    converter->frame->colorspace = encoder->colorspace;
    converter->frame->color_range = encoder->color_range;
    if (av_frame_get_buffer(converter->frame, 0) < 0) {
        *error = "out of memory for the video frames";
        return false;
    }
    return true;
}

const AVFrame* convertVideoFrame(VideoConverter* converter, const OffscreenGl& gl, std::int64_t frameIndex) {
    // The encoder may still hold the last frame's buffer.
    if (av_frame_make_writable(converter->frame) < 0) {
        return nullptr;
    }
    const std::uint8_t* topRow = gl.pixels.data() + static_cast<std::size_t>(gl.height - 1) * gl.rowBytes;
    const std::uint8_t* const planes[1] = {topRow};
    const int strides[1] = {-gl.rowBytes};
    sws_scale(converter->scaler, planes, strides, 0, gl.height, converter->frame->data, converter->frame->linesize);
    converter->frame->pts = frameIndex;
    return converter->frame;
}

void destroyVideoConverter(VideoConverter* converter) {
    sws_freeContext(converter->scaler);
    converter->scaler = nullptr;
    av_frame_free(&converter->frame);
}

}  // namespace duskwind
