#pragma once

namespace qor
{

// Model sizes: 64 degrees of 4 sub-partials fill the 256 mode slots of a table;
// slot k belongs to degree k / 4. A stored mode carries a 9-point strike profile.
constexpr int L = 64;
constexpr int K = 4;
constexpr int M = L * K;
constexpr int NS = 9;

// One built model, copied whole from the worker to the audio thread.
struct ModeTable
{
    float ratio[M] {};      // frequency relative to the note's fundamental; 1 for an empty slot
    float strikeGain[M] {}; // exciter drive; 0 for an empty slot
    float leftGain[M] {};   // left pickup gain
    float rightGain[M] {};  // right pickup gain
    double pitch = 1.0;     // lowest natural frequency / reference
    double strange = 0.0;   // strangeness of the object at its geometry, 0..1
};

} // namespace qor
