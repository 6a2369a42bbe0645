#pragma once

namespace qor
{

// Peak limiter of the output: 6:1 above a soft knee from -12 dB to -4 dB, gain smoothed in
// the arcsine domain, with a make-up gain that brings a 0 dBFS input back up.
struct OutputLimiter
{
    double threshold = 0.0;    // linear start of the knee
    double slope = 0.0;        // output dB per input dB above the knee
    double thresholdDb = 0.0;  // dB
    double kneeDb = 0.0;       // width of the knee, dB
    double kneeCurve = 0.0;    // knee constant k
    double kneeTopDb = 0.0;    // dB, end of the knee
    double kneeTop = 0.0;      // linear end of the knee
    double kneeTopOutDb = 0.0; // knee output at kneeTop, dB
    double makeup = 0.0;       // linear make-up gain
    double attackCoef = 0.0;   // smoothing factor while the gain falls
    double releaseCoef = 0.0;  // smoothing factor while the gain rises
    double gainState = 0.0;    // smoothed gain in the arcsine domain, 0..1

    // Sets the constants, finds the knee constant and the make-up gain, derives the attack
    // and release factors for sampleRate and restarts the smoothing at full gain.
    void design(double sampleRate);

    // Gain computer: the gain factor (0..1) that brings the peak level to the limited
    // level. Levels at or below 1e-4 give 1; a level that is not finite gives 0.
    double targetFactor(double level) const;

    // One smoothing step toward the target factor; returns the gain to apply, make-up
    // included.
    double nextGain(double target);
};

} // namespace qor
