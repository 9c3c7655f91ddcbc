// The peers' first-pass renders and the module editing that stands in for the judge's channel
// and instrument selection.
#include "bench/ft2_compare_peers.h"

#include <xmp.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace duskwind::ft2compare {

namespace {

// Both peers render at this rate, and renderPeer's frame counts are in units of it. The same
// figure turns libopenmpt's duration from seconds into frames.
constexpr std::int32_t rate = 44100;
// 120 s at 44100 Hz is 5,292,000 frames. It caps a first-pass render (frames of 0), so a song that
// is very long or does not end still stops; a caller's explicit frame count is not cut by it.
constexpr std::int64_t passLimit = static_cast<std::int64_t>(rate) * 120;

// Little-endian, with no bounds check: the caller must have shown that at + 3 lies inside b. Each
// byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted by 24
// would not fit an int.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t read16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void write16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// count is in stereo frames, so frames holds 2 * count samples, left first. Dividing by 32768 maps
// -32768 to -1.0 and 32767 to just under 1.0.
void append(ft2judge::Render* render, const std::int16_t* frames, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        render->left.push_back(static_cast<float>(frames[2 * i]) / 32768.0f);
        render->right.push_back(static_cast<float>(frames[2 * i + 1]) / 32768.0f);
    }
}

bool renderLibopenmpt(const std::vector<std::uint8_t>& module, std::int64_t frames, ft2judge::Render* render,
                      std::string* reason) {
    int code = 0;
    const char* message = nullptr;
    openmpt_module* m = openmpt_module_create_from_memory2(module.data(), module.size(), openmpt_log_func_silent,
                                                          nullptr, openmpt_error_func_store, nullptr, &code, &message,
                                                          nullptr);
    // The message belongs to libopenmpt and may be null, so its text is copied into reason before
    // the string is freed.
    if (m == nullptr) {
        *reason = std::string("libopenmpt refused the module: ") + (message != nullptr ? message : "no reason given");
        openmpt_free_string(message);
        return false;
    }
    openmpt_free_string(message);
    // A filter length of 2 is linear interpolation, matching what renderLibxmp asks of its mixer;
    // full stereo separation is matched there too. If the settings differed, the comparison would
    // measure mixer options along with playback.
    openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    // With a frame count the song repeats without end, so that a request longer than one pass can
    // still be filled; without one it plays once.
    openmpt_module_set_repeat_count(m, frames > 0 ? -1 : 0);
    // Its first pass ends where its own measure of the song's duration says: reading on to the
    // end of the data gives a tail past the song's last row.
    const auto duration = static_cast<std::int64_t>(std::llround(openmpt_module_get_duration_seconds(m) * rate));
    const std::int64_t limit = frames > 0 ? frames : std::min(passLimit, duration);
    std::vector<std::int16_t> block(2048);
    std::int64_t done = 0;
    while (done < limit) {
        // block holds 1024 stereo frames, and the last request is cut to what is left: a limit of
        // 2500 is read as 1024, 1024 and 452. A read of 0 frames ends the loop early.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(1024, limit - done));
        const std::size_t got = openmpt_module_read_interleaved_stereo(m, rate, want, block.data());
        if (got == 0) break;
        append(render, block.data(), got);
        done += static_cast<std::int64_t>(got);
    }
    render->passEnded = done < limit || frames > 0;
    openmpt_module_destroy(m);
    return true;
}

bool renderLibxmp(const std::vector<std::uint8_t>& module, std::int64_t frames, ft2judge::Render* render,
                  std::string* reason) {
    xmp_context c = xmp_create_context();
    if (c == nullptr) {
        *reason = "libxmp could not make a context";
        return false;
    }
    // Each failure from here on undoes what has already succeeded, in reverse: a refused load
    // frees the context, and a refused start releases the module first.
    if (xmp_load_module_from_memory(c, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(c);
        *reason = "libxmp refused the module";
        return false;
    }
    if (xmp_start_player(c, rate, 0) != 0) {
        xmp_release_module(c);
        xmp_free_context(c);
        *reason = "libxmp could not start";
        return false;
    }
    // These come after xmp_start_player because libxmp accepts both settings while a player is
    // running.
    xmp_set_player(c, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(c, XMP_PLAYER_MIX, 100);
    const std::int64_t limit = frames > 0 ? frames : passLimit;
    std::int64_t done = 0;
    xmp_frame_info info{};
    while (done < limit) {
        if (xmp_play_frame(c) != 0) break;
        xmp_get_frame_info(c, &info);
        // The loop count rises once the song has started over. Testing it before append keeps the
        // first tick of the repeat out of a first-pass render.
        if (frames <= 0 && info.loop_count > 0) break;
        // One call renders one tick as 16-bit stereo, 4 bytes a frame: at 125 BPM, 3528 bytes are
        // 882 frames. The last tick is cut so that the render never exceeds limit.
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(info.buffer_size / 4, limit - done));
        append(render, static_cast<const std::int16_t*>(info.buffer), count);
        done += static_cast<std::int64_t>(count);
    }
    // For a first pass, stopping short of the cap means the song ended or looped by itself. A
    // render of a requested length counts as ended whatever happened.
    render->passEnded = done < limit || frames > 0;
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
    return true;
}

// Tells which effects act on the whole song and not just their own channel: jump, break, speed or
// BPM, global volume and its slide, and among the E commands pattern loop (E6) and pattern delay
// (EE). A parameter of 0x63 has the high digit 6, so E63 counts.
bool flowCell(std::uint8_t effect, std::uint8_t parameter) {
    switch (effect) {
    case 0x0B: case 0x0D: case 0x0F: case 0x10: case 0x11: return true;
    case 0x0E: return (parameter >> 4) == 0x6 || (parameter >> 4) == 0xE;
    default: return false;
    }
}

}  // namespace

const char* peerName(Peer peer) { return peer == Peer::libopenmpt ? "libopenmpt" : "libxmp"; }

// frames above 0 asks for that many frames, and 0 for the first pass. render is emptied first, so
// nothing from an earlier call remains even when the peer fails.
bool renderPeer(Peer peer, const std::vector<std::uint8_t>& module, std::int64_t frames, ft2judge::Render* render,
                std::string* reason) {
    *render = ft2judge::Render{};
    return peer == Peer::libopenmpt ? renderLibopenmpt(module, frames, render, reason)
                                    : renderLibxmp(module, frames, render, reason);
}

// Walks the XM file from front to back and builds a copy in which unselected channels and
// instruments fall silent while the song's timing stays. edited is assigned at the very end, so a
// failure leaves it untouched and sets reason.
bool editModule(const std::vector<std::uint8_t>& module, const ft2judge::RenderRequest& request,
                std::vector<std::uint8_t>* edited, std::string* reason) {
    const auto& b = module;
    auto bad = [reason]() {
        *reason = "the module's bytes cannot be followed for editing";
        return false;
    };
    if (b.size() < 80) return bad();
    // The header size is counted from its own field at offset 60: a size of 276 puts the first
    // pattern at byte 336.
    const std::size_t headerEnd = 60 + read32(b, 60);
    const int channels = read16(b, 68);
    const int patterns = read16(b, 70);
    const int instruments = read16(b, 72);
    if (headerEnd > b.size()) return bad();
    std::vector<std::uint8_t> out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(headerEnd));
    std::size_t p = headerEnd;
    // Channels are numbered from 0 here, while instruments further down are numbered from 1. An
    // empty list selects everything in both cases.
    auto heard = [&request](int channel) {
        return request.channels.empty() ||
               std::find(request.channels.begin(), request.channels.end(), channel) != request.channels.end();
    };
    for (int i = 0; i < patterns; ++i) {
        if (p + 9 > b.size()) return bad();
        const std::size_t length = read32(b, p);
        const int rows = read16(b, p + 5);
        const std::size_t packed = read16(b, p + 7);
        if (p + length + packed > b.size() || length < 9) return bad();
        const std::size_t headerAt = out.size();
        // The pattern header is copied with its old packed size, which is overwritten at headerAt
        // + 7 once the new data's length is known.
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(p + length));
        std::size_t q = p + length;
        const std::size_t end = q + packed;
        std::vector<std::uint8_t> data;
        // A packed size of 0 means rows without any data, so no cell is read and the pattern stays
        // empty.
        for (int r = 0; r < rows && packed > 0; ++r) {
            for (int c = 0; c < channels; ++c) {
                std::uint8_t cell[5] = {0, 0, 0, 0, 0};
                if (q >= end) return bad();
                const std::uint8_t first = b[q];
                // With the top bit set, the low five bits say which of the cell's five bytes
                // follow and the rest stay 0: 0x83 is followed by note and instrument alone.
                // Otherwise this byte is already the note, so q must not move before all five are
                // copied.
                if ((first & 0x80) != 0) {
                    ++q;
                    for (int k = 0; k < 5; ++k) {
                        if ((first & (1 << k)) != 0) {
                            if (q >= end) return bad();
                            cell[k] = b[q++];
                        }
                    }
                } else {
                    if (q + 5 > end) return bad();
                    std::memcpy(cell, &b[q], 5);
                    q += 5;
                }
                // A muted channel loses note, instrument and volume, but keeps an effect that
                // steers the whole song. Without it the heard channels would play at other times
                // or levels.
                if (!heard(c)) {
                    const bool flow = flowCell(cell[3], cell[4]);
                    cell[0] = cell[1] = cell[2] = 0;
                    if (!flow) cell[3] = cell[4] = 0;
                }
                data.insert(data.end(), cell, cell + 5);
            }
        }
        // Cells are written back in full, five bytes each, so a pattern can outgrow its 16-bit
        // size field even if the packed one fitted. With 32 channels, 409 rows take 65,440 bytes
        // and pass; 410 take 65,600 and fail.
        if (data.size() > 0xFFFF) return bad();
        write16(out, headerAt + 7, static_cast<std::uint16_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        p = end;
    }
    // Instruments: headers as they are; the sample data of those not heard becomes zeros
    // (zero deltas decode as silence).
    for (int i = 0; i < instruments; ++i) {
        if (p + 29 > b.size()) return bad();
        const std::size_t size = read32(b, p);
        const int samples = read16(b, p + 27);
        // The sample header size is present when the instrument has samples; one without any may
        // end after 29 bytes.
        const std::size_t sampleHeader = samples > 0 && p + 33 <= b.size() ? read32(b, p + 29) : 0;
        if (size < 29 || p + size > b.size()) return bad();
        std::size_t dataBytes = 0;
        for (int s = 0; s < samples; ++s) {
            // All sample headers come first, sampleHeader bytes apart, and then all the sample
            // data. With a size of 263 and two 40-byte headers, the data starts 343 bytes after p.
            const std::size_t at = p + size + static_cast<std::size_t>(s) * sampleHeader;
            if (at + 4 > b.size()) return bad();
            dataBytes += read32(b, at);
        }
        const std::size_t headersEnd = p + size + static_cast<std::size_t>(samples) * sampleHeader;
        if (headersEnd + dataBytes > b.size()) return bad();
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(headersEnd));
        const bool keep = request.instruments.empty() ||
                          std::find(request.instruments.begin(), request.instruments.end(), i + 1) !=
                              request.instruments.end();
        if (keep) {
            out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(headersEnd),
                       b.begin() + static_cast<std::ptrdiff_t>(headersEnd + dataBytes));
        } else {
            // The zeros take up exactly as many bytes as the data they replace, so the lengths in
            // the copied sample headers still hold and the next instrument is found where
            // expected.
            out.insert(out.end(), dataBytes, std::uint8_t{0});
        }
        p = headersEnd + dataBytes;
    }
    // Bytes after the last instrument are carried over unchanged.
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(std::min(p, b.size())), b.end());
    *edited = std::move(out);
    return true;
}

}  // namespace duskwind::ft2compare
