// Turns the offscreen GL picture into the video encoder's frames with libswscale: bottom row
// first becomes top row first, 8-bit RGBA or RGB565 becomes the encoder's pixel format. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

namespace duskwind {
struct OffscreenGl;

struct VideoConverter {
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
};

// Prepares the conversion from the GL picture to the encoder's size and format; false with the
// reason.
bool createVideoConverter(VideoConverter* converter, const OffscreenGl& gl, const AVCodecContext* encoder,
                          std::string* error);
// Converts the picture now in gl into the converter's frame, stamped with the frame's number;
// null when the frame could not be made writable (out of memory).
const AVFrame* convertVideoFrame(VideoConverter* converter, const OffscreenGl& gl, std::int64_t frameIndex);
// Harmless to repeat.
void destroyVideoConverter(VideoConverter* converter);

}  // namespace duskwind
