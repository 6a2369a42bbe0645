#pragma once

#include "OutputLimiter.h"
#include "SmoothedGain.h"

namespace qor
{

// The six smoothed gains of the output path.
struct OutputGains
{
    SmoothedGain dryGain;     // render share: 1 - 0.55 * bodyMix with a body, else 1
    SmoothedGain bodyGain;    // body share: 2.2 * bodyMix with a body, else 0
    SmoothedGain volumeGain;  // 2 * vol^2, shapes the direct and the hall signal
    SmoothedGain closeGain;   // 2 * micClose^2, the direct signal only
    SmoothedGain widthAmount; // 2 * width; 1 leaves the image unchanged
    SmoothedGain panPosition; // 2 * pan - 1, -1 left .. 1 right

    // Coefficient (20 ms at sampleRate), and the targets of these parameter values (as
    // setTargets) with every gain already at its target: a render that starts after a
    // prepare sounds as it goes on, with nothing fading in.
    void prepare(double sampleRate, int body, double bodyMix, double vol, double micClose, double width,
                 double pan);

    // Targets from this block's parameters; body is the integer "body" value, the rest
    // 0..1 values.
    void setTargets(int body, double bodyMix, double vol, double micClose, double width, double pan);
};

// Mix of n samples: steps the dry, body and volume gains per sample and writes
// (render * dry + body * bodyGain) * volume to mixLeft/mixRight.
void mixOutput(OutputGains& gains, const double* renderLeft, const double* renderRight,
               const double* bodyLeft, const double* bodyRight, float* mixLeft, float* mixRight, int n);

// Stereo width with amount w (1 unchanged, 0 mono, 2 doubled side signal).
void applyWidth(double w, double& left, double& right);

// Pan with position p (-1 left .. 1 right): the side turned down hands its signal to the
// other along a cosine/sine pair.
void applyPan(double p, double& left, double& right);

// Output stage for n samples written at outLeft[t..t+n-1] and outRight[t..] (outRight may
// be null): close-microphone gain, the hall's wet signal added (wetLeft/wetRight null when
// the sub-block has none), limiter, width, pan, clip and tanh saturation: every output
// sample lies within -1..1. blockPeak is raised to the largest output magnitude.
void runOutputStage(OutputGains& gains, OutputLimiter& limiter, const float* mixLeft, const float* mixRight,
                    const float* wetLeft, const float* wetRight, float* outLeft, float* outRight, int t,
                    int n, double& blockPeak);

} // namespace qor
