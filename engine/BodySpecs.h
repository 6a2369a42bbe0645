#pragma once

namespace qor
{

// A body type: random band-pass resonances spread over fLow..fHigh, plus an
// optional formant resonance first.
struct BodySpec
{
    const char* name;
    double fLow;    // Hz
    double fHigh;   // Hz
    int count;      // random resonances
    double q;       // base Q, also in the bank's output scale
    int seed;       // start of the body's random sequence
    double formant; // Hz, 0 for none
};

constexpr int NUM_BODIES = 7;
extern const BodySpec BODIES[NUM_BODIES];

} // namespace qor
