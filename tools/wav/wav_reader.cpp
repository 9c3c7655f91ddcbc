// The WAV reader on libsndfile: it opens the file, checks the format and reads the frames; a
// recorder's too-long data size is cut to the file by the library.
#include "tools/wav/wav_reader.h"

#include <sndfile.h>

namespace duskwind {

namespace {

bool isWav(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
}

}  // namespace

bool wavRead(const char* path, std::int32_t rate, std::vector<std::int16_t>* samples, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        // The library's own error for a file it could not open: a system error (missing,
        // unreadable), a format it does not know, or a WAV file it refuses with its reason.
        const int code = sf_error(nullptr);
        if (code == SF_ERR_SYSTEM) {
            *error = std::string(path) + ": cannot open";
        } else if (code == SF_ERR_UNRECOGNISED_FORMAT) {
            *error = std::string(path) + ": not a WAV file";
        } else {
            *error = std::string(path) + ": no PCM data chunk (" + sf_strerror(nullptr) + ")";
        }
        return false;
    }
    if (!isWav(info.format)) {
        sf_close(file);
        *error = std::string(path) + ": not a WAV file";
        return false;
    }
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 || info.channels != 2 || info.samplerate != rate) {
        sf_close(file);
        *error = std::string(path) + ": not 16-bit stereo PCM at " + std::to_string(rate) + " Hz";
        return false;
    }
    // Read until the library has no more, rather than trusting the frame count of a file whose
    // recorder may not have finished its header.
    samples->clear();
    short block[4096];
    sf_count_t got;
    while ((got = sf_readf_short(file, block, sizeof block / sizeof block[0] / 2)) > 0) {
        samples->insert(samples->end(), block, block + got * 2);
    }
    sf_close(file);
    return true;
}

}  // namespace duskwind
