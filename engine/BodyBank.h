#pragma once

#include "SmoothedGain.h"

namespace qor
{

constexpr int MAX_BODY_FILTERS = 32;

// One band-pass resonance in transposed direct form II. The coefficients are shared by
// both channels; a0 is normalised to 1 and b1 is always 0.
struct BodyFilter
{
    double b0, b1, b2;
    double a1, a2;
    double gain; // output gain
    double zL1, zR1, zL2, zR2;
};

// The resonances of the chosen body, run in parallel on the dry render.
struct BodyBank
{
    BodyFilter filters[MAX_BODY_FILTERS]{};
    int count = 0; // filters in use
    int type = -1; // body value of the last design; -1 before the first
};

// A resonance of a body before it is turned into coefficients: the same at every rate.
struct BodyResonance
{
    double frequency; // Hz
    double q;
    double rawGain; // before the bank's output scale
};

// Fills out with the resonances of body type (formant first, then the seeded random ones)
// and returns their number, at most MAX_BODY_FILTERS; 0 for "None" or a type outside the
// table.
int bodyResonances(int type, BodyResonance (&out)[MAX_BODY_FILTERS]);

// Designs the bank for body type at sampleRate and clears every filter's state. A type
// outside the table gives an empty bank but is remembered in bank.type. A resonance at or
// above half the sample rate keeps zero coefficients and is silent.
void designBody(BodyBank& bank, int type, double sampleRate);

// Body pass over n samples: bodyLeft/bodyRight are cleared, then every filter adds its
// output, each fed by the render. The filters only run (and only then move their states)
// when the bank is non-empty and the body is selected or the body gain is still audible or
// moving; body is the integer "body" value, bodyGain its smoothed gain at the sub-block's
// start.
void runBody(BodyBank& bank, int body, const SmoothedGain& bodyGain, const double* renderLeft,
             const double* renderRight, double* bodyLeft, double* bodyRight, int n);

} // namespace qor
