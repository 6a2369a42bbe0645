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

// White noise in [-1, 1) from the same generator: the new state read as a signed 32-bit
// number over 2^31 (not the value in [0, 1) that lcgNext returns).
inline double lcgNoise(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int32_t>(state) / 2147483648.0;
}

// Start state of a voice's noise stream, from the engine generator's state and the number
// of strikes since the reset: murmur3's 32-bit finaliser over the two, so that the streams
// of successive strikes start far apart on the generator's cycle.
inline std::uint32_t noiseStreamSeed(std::uint32_t engineSeed, std::uint32_t strikes)
{
    std::uint32_t h = engineSeed ^ (strikes * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace qor
