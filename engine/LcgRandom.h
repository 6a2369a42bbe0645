#pragma once

#include <cstdint>

namespace qor
{

// The engine's 32-bit linear congruential generator: state = state * 1664525 + 1013904223
// (wrapping modulo 2^32); the value is the new state / 2^32, in [0, 1). Each user keeps
// its own state, so the draws of one never shift those of another.
inline double lcgNext(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state / 4294967296.0;
}

} // namespace qor
