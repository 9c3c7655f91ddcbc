// The page's side of the intro's messages, positions and fullscreen, through the functions the
// page puts on Module (index.html); harmless when the page has not set one.
#include "shell/web/page_web.h"

#include <emscripten.h>

namespace duskwind {

EM_JS(void, pageSayJs, (const char* place, const char* text), {
    if (Module.duskwindSay) Module.duskwindSay(UTF8ToString(place), UTF8ToString(text));
});

EM_JS(void, pageShowPositionJs, (int order, int row), {
    if (Module.duskwindPosition) Module.duskwindPosition(order, row);
});

EM_JS(void, pageShowEndedJs, (), {
    if (Module.duskwindEnded) Module.duskwindEnded();
});

EM_JS(void, pageRequestFullscreenJs, (int enter), {
    var canvas = document.getElementById("canvas");
    try {
        if (enter) {
            if (!document.fullscreenElement && canvas.requestFullscreen) canvas.requestFullscreen().catch(function() {});
        } else if (document.fullscreenElement) {
            document.exitFullscreen().catch(function() {});
        }
    } catch (error) {
    }
});

EM_JS(int, pageFullscreenActiveJs, (), { return document.fullscreenElement ? 1 : 0; });

void pageSay(const char* place, const char* text) { pageSayJs(place, text); }

void pageShowPosition(std::uint8_t order, std::uint8_t row) { pageShowPositionJs(order, row); }

void pageShowEnded() { pageShowEndedJs(); }

void pageRequestFullscreen(bool enter) { pageRequestFullscreenJs(enter ? 1 : 0); }

bool pageFullscreenActive() { return pageFullscreenActiveJs() != 0; }

}  // namespace duskwind
