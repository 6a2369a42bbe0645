/*
 * Turns raw parameter values into build inputs. Each non-finite value becomes its default, shape
 * and material are truncated and clamped to table indices, the wheel adds its shape's depth to
 * geometry, and the exciter and hardness set the strike width.
 */
#include "ModeTableInputs.h"

#include "EngineParameters.h"
#include "ObjectCatalogue.h"

#include <algorithm>
#include <cmath>

namespace qor
{

bool ModeTableInputs::operator==(const ModeTableInputs& o) const
{
    // Exact comparison of all eight fields. Since every field is finite, an input always equals
    // itself.
    return shape == o.shape && geometry == o.geometry && strikePosition == o.strikePosition &&
           tune == o.tune && imperfection == o.imperfection && strikeWidth == o.strikeWidth &&
           brightness == o.brightness && grain == o.grain;
}

namespace
{
double finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? static_cast<double>(value) : static_cast<double>(fallback);
}

// Truncates toward zero and clamps to lo..hi; the clamp happens before the
// conversion, so no value can overflow the int.
int truncatedIndex(double value, int lo, int hi)
{
    // 7.9 gives 7, -0.5 gives 0, and 1e30 gives hi.
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(lo), static_cast<double>(hi)));
}
} // namespace

ModeTableInputs makeModeTableInputs(const ModeTableParameterValues& raw)
{
    const ModeTableParameterValues def;
    const double shapeValue = finiteOr(raw.shape, def.shape);
    const double geo = finiteOr(raw.geo, def.geo);
    const double pos = finiteOr(raw.pos, def.pos);
    const double tune = finiteOr(raw.tune, def.tune);
    const double imperf = finiteOr(raw.imperf, def.imperf);
    const double material = finiteOr(raw.material, def.material);
    // Truncated so that a fractional value can match the exciter constants.
    const double exciter = std::trunc(finiteOr(raw.exciter, def.exciter));
    const double hard = finiteOr(raw.hard, def.hard);
    const double wheel = finiteOr(raw.modWheel, def.modWheel);

    ModeTableInputs in;
    in.shape = truncatedIndex(shapeValue, 0, NUM_SHAPES - 1);
    // Sphere, geo 0.111 and full wheel: 0.111 + 4/9, about 0.555.
    in.geometry = std::clamp(geo + wheel * SHAPES[in.shape].mod, 0.0, 1.0);
    in.strikePosition = pos;
    in.tune = tune >= 0.5;
    in.imperfection = imperf;
    // At hardness 0.6, a mallet gives 0.228 and a pluck 0.124.
    if (exciter == Exciter::mallet)
        in.strikeWidth = 0.45 - 0.37 * hard;
    else if (exciter == Exciter::pluck)
        in.strikeWidth = 0.22 - 0.16 * hard;
    else // bow: fixed width, hardness ignored
        in.strikeWidth = 0.25;
    const int m = truncatedIndex(material, 0, NUM_MATERIALS - 1);
    in.brightness = MATERIALS[m].bright;
    in.grain = MATERIALS[m].grain;
    return in;
}

} // namespace qor
