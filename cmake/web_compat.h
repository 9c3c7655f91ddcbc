// Forced into every translation unit of the web build: Emscripten 3.1.6's C++ library predates
// std::bit_cast, which the mixer uses; the compiler's builtin gives the same operation.
#pragma once
#ifdef __cplusplus
#include <version>
#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif
