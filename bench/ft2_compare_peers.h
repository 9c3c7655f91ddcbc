// The peers as renderers of the playback judge: Debian's libopenmpt and libxmp render a module's
// first pass at 44100 Hz in linear interpolation with full stereo separation, or any length of
// it looping. The judge's requests to hear only some channels or instruments are met by editing
// the module's bytes (cells emptied but for the song's flow effects, sample data zeroed), since
// neither peer can be told so. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ft2judge/case_render.h"

namespace duskwind::ft2compare {

enum class Peer { libopenmpt, libxmp };
const char* peerName(Peer peer);

// The first pass (or frames frames from the start when frames > 0, looping), into render; rows
// stay empty. False with the reason when the peer refuses the module.
bool renderPeer(Peer peer, const std::vector<std::uint8_t>& module, std::int64_t frames,
                ft2judge::Render* render, std::string* reason);

// The module with only the request's channels and instruments heard (as the judge's own
// renders do it); false when the bytes cannot be followed.
bool editModule(const std::vector<std::uint8_t>& module, const ft2judge::RenderRequest& request,
                std::vector<std::uint8_t>* edited, std::string* reason);

}  // namespace duskwind::ft2compare
