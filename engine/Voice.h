#pragma once

#include "ModeTable.h"

#include <cstdint>

namespace qor
{

constexpr int NV = 16;         // voices
constexpr int SLICE_MAX = 128; // longest slice; the buses hold this many samples
constexpr int SYMPATHY_HISTORY = 1024; // samples of sympathy bus kept: 2.67 ms up to 384 kHz
static_assert((SYMPATHY_HISTORY & (SYMPATHY_HISTORY - 1)) == 0, "the history is indexed with a mask");
constexpr double U_REF = 0.03; // strike-point displacement scale
constexpr double E_REF = 0.08; // energy scale of the smoothed energy Es

// What drives a voice: nothing, or the exciter it was struck with.
enum class Excitation : int
{
    none,
    mallet,
    pluck,
    bow
};

// One voice: a bank of M damped rotating pairs driven at one strike point,
// with its exciter, damper and pitch state. Plain data; Engine runs it.
struct Voice
{
    // Mode slots. Arrays are 64-byte aligned: one cache line per 512-bit load.
    alignas(64) double x[M];  // velocity-like component
    alignas(64) double y[M];  // displacement-like component
    alignas(64) double a[M];  // r * cos(omega)
    alignas(64) double b[M];  // r * sin(omega)
    alignas(64) double vg[M]; // per-hit variation gain of the strike

    bool active = false;
    bool held = false;   // key down
    bool sust = false;   // released while the pedal was down
    bool fresh = true;   // coefficients must be recomputed next slice
    bool mFirst = false; // mallet has not touched the surface yet
    bool pkOn = false;   // pick click resonator running

    int note = -1;
    int kmax = M; // slots covered by the last coefficient update
    int hi = 0;   // slots rendered
    Excitation ex = Excitation::none;
    int th = 0;   // damper contact countdown, samples
    int mt = 0;   // samples since the mallet started
    int pt = 0;   // samples since the pluck started
    int pTb = 1;  // pluck catch length, samples

    double f0 = 440.0; // current fundamental, Hz
    double fT = 440.0; // target fundamental, Hz
    double vel = 0.0;  // strike velocity after variation
    double w0 = 0.05;  // 2 pi f0e / fs, radians per sample
    double us = 0.0;   // strike-point displacement of the last sample
    double vs = 0.0;   // strike-point velocity of the last sample
    double E = 0.0;    // sum of x^2 + y^2 after the last slice
    double Es = 0.0;   // smoothed E / E_REF
    double glide = 1.0;
    double glideScale = 1.0;      // Glide's reading of Es: 1, or a bow stroke's (bowGlideScale)
    double d = 0.0;               // damper position 0..1
    double dT = 0.0;              // damper target, 0 or 1
    double dRate = 0.0;           // damper movement per sample
    double mx = 0.0, mv = 0.0;    // mallet position and velocity
    double mk = 0.0, mh = 0.0;    // mallet contact stiffness and loss
    double mArm = 0.0;            // arm acceleration during the first 45 ms
    double mGap = 0.0;            // start distance of the mallet from the surface
    double pF = 0.0;              // pluck force scale
    double pTau = 1.0;            // pluck release decay, samples
    double pkx = 0.0, pky = 0.0;  // pick click state
    double pka = 0.0, pkb = 0.0;  // pick click coefficients
    double bEnv = 0.0;            // bow pressure envelope
    double nlp = 0.0, nlp2 = 0.0; // fast and slow low-passed noise
    std::uint32_t noise = 0;      // the voice's own noise generator, seeded at each strike
    double Fp = 0.0;              // total force of the previous sample
    double fPeak = 0.0;           // largest |F| since the last control point

    // Sympathy: the coupling gain that keeps this voice stable however the
    // others drive it (set with the coefficients), and this voice's own share
    // of the sympathy bus, which it leaves out of what it hears: its strike
    // velocity (0 where it was not rendered) and whether it was rendered, at
    // the bus history's positions.
    double symGain = 0.0;
    double symOwn[SYMPATHY_HISTORY]{};
    bool symIn[SYMPATHY_HISTORY]{};

    Voice()
    {
        for (int k = 0; k < M; ++k)
        {
            x[k] = y[k] = a[k] = b[k] = 0.0;
            vg[k] = 1.0;
        }
    }
};

} // namespace qor
