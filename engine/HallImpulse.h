#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace qor
{

// Recipe of one distant microphone's synthetic room response.
struct RoomMic
{
    int seed;             // start state of the early-reflection generator
    double distance;      // metres; the direct sound arrives after distance / 343 s
    bool smear;           // direct sound as four taps 0.2, 0.3, 0.3, 0.2 instead of one
    double directEnergy;  // sum of squares of the direct sound, per channel
    double earlyEnergy;   // sum of squares of the early reflections, per channel
    double tailEnergy;    // sum of squares of the noise tail, per channel
    int earlyCount;       // early reflections per channel
    double earlyStart;    // s, earliest reflection
    double earlyEnd;      // s, latest reflection
    double tailStart;     // s, start of the tail; also added to the length
    double tailFade;      // s, time constant of the tail's fade-in
    double tailSpread;    // 0..1, share of the tail noise independent per channel
    double extraDarkness; // added to the darkness, the sum capped at 1
};

// The "2 Meter", "Audience" and "Ambience" microphones, in the order of their gains.
constexpr int NUM_ROOM_MICS = 3;
extern const RoomMic ROOM_MICS[NUM_ROOM_MICS];

// A non-zero sample of a sparse component.
struct HallTap
{
    std::size_t index;
    float value;
};

// The three parts of a response per channel (index 0 left, 1 right) before they are
// scaled to their energies. The tails hold the response's full length; the direct sound
// and the early reflections, zero almost everywhere, keep only their touched samples, in
// increasing index order.
struct HallComponents
{
    std::vector<float> tail[2];
    std::vector<HallTap> direct[2];
    std::vector<HallTap> early[2];
};

// Builds the unscaled components of mic's response into out (the tails reuse out's
// storage). seconds is the hall decay time (the mid band falls by about 60 dB over it),
// darkness 0..1, seed the tail noise's seed.
void makeHallComponents(const RoomMic& mic, double sampleRate, double seconds, double darkness, int seed,
                        HallComponents& out);

// mic's stereo room response: replaces left and right with it (same length, at least one
// sample); each component carries its energy in each channel. Not for the audio thread:
// it may allocate and takes time proportional to the length. The vectors' storage is
// reused, so a caller that keeps them avoids fresh pages on every rebuild.
void makeHallImpulse(const RoomMic& mic, double sampleRate, double seconds, double darkness,
                     std::vector<float>& left, std::vector<float>& right, int seed);

// A distant microphone counts as on from this gain up (far below where its text reads "off").
constexpr float activeMicGain = 1.0e-6f;

// The hall's response: the microphones' responses (left and right of each, in ROOM_MICS
// order) of the microphones that are on, weighted by their gains, summed into left and
// right from sample 0. Both become as long as the longest of those responses (at least one
// sample). False, leaving left and right as they were, when no microphone is on.
bool sumHallResponses(const std::array<std::vector<float>, 2 * NUM_ROOM_MICS>& responses,
                      const float gains[NUM_ROOM_MICS], std::vector<float>& left, std::vector<float>& right);

} // namespace qor
