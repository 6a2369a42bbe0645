#pragma once

namespace qor
{

// The eight values a mode table is built from. The worker rebuilds only when
// they differ (exactly, field by field) from those of the last published table.
struct ModeTableInputs
{
    int shape = 0;               // object 0..7
    double geometry = 0.0;       // effective geometry (knob plus wheel), 0..1
    double strikePosition = 0.0; // as read; the build clamps it to 0..1
    bool tune = true;            // lowest partial on the played note
    double imperfection = 0.0;
    double strikeWidth = 0.25; // rho of the strike-width damping
    double brightness = 0.0;   // strike-spectrum tilt exponent
    double grain = 0.0;        // per-mode detune in cents

    bool operator==(const ModeTableInputs& o) const;
    bool operator!=(const ModeTableInputs& o) const { return !(*this == o); }
};

// The raw single-precision parameter values the inputs come from, and the
// modulation wheel 0..1. The initial values are the parameters' defaults.
struct ModeTableParameterValues
{
    float shape = 0.0f;
    float geo = 0.111f;
    float pos = 0.3f;
    float tune = 1.0f;
    float imperf = 0.15f;
    float material = 2.0f;
    float exciter = 0.0f;
    float hard = 0.6f;
    float modWheel = 0.0f;
};

// Derives the build inputs. A non-finite value (NaN or infinity from a host)
// counts as that parameter's default, so the inputs are always finite and
// equal themselves.
ModeTableInputs makeModeTableInputs(const ModeTableParameterValues& raw);

} // namespace qor
