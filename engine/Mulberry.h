#pragma once

#include <cstdint>

namespace qor
{

// The mulberry32 generator: a 32-bit state, arithmetic modulo 2^32, logical
// shifts. Each draw is a double in [0, 1). The page draws the same sequence.
class Mulberry
{
public:
    explicit Mulberry(std::uint32_t seed) : a(seed) {}

    double operator()()
    {
        a += 0x6D2B79F5u;
        std::uint32_t t = (a ^ (a >> 15)) * (a | 1u);
        t = (t + ((t ^ (t >> 7)) * (t | 61u))) ^ t;
        return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
    }

private:
    std::uint32_t a;
};

} // namespace qor
