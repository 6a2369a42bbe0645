#pragma once

namespace qor
{

// A gain that glides toward its target by a fixed fraction per sample (one-pole).
// The target is set once per block, the step is taken once per sample.
struct SmoothedGain
{
    double current = 0.0; // the value applied
    double target = 0.0;
    double coef = 0.0; // fraction of the remaining distance covered per step

    double step()
    {
        current += (target - current) * coef;
        return current;
    }
};

} // namespace qor
