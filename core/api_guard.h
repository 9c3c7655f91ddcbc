// Keeps C++ exceptions inside the engine: a C caller cannot catch them, so every dw_* entry point
// runs its body through guarded, which turns anything thrown (in practice std::bad_alloc from a
// container growing) into that call's failure result. A body must leave nothing half done when it
// throws: own what it allocates through RAII, or change the player only after the last step that
// can throw.
#pragma once

#include <utility>

namespace duskwind {

// The body's result, or failure when it throws.
template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// For a body without a result: what it throws ends it, and nothing else happens.
template <typename Body>
void guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace duskwind
