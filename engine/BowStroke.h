#pragma once

#include <algorithm>
#include <cmath>

namespace qor
{

// The friction curve rises over its first 0.03 of relative speed (a smoothed
// stick) to its peak at 0.028 and falls beyond: a bow slower than the peak
// only drags the strike point along, damping it, and never sticks and slips.
// Below this strike velocity (0..1) the bow plays the stroke of the knee
// scaled by velocity / knee: its speed, its pressure and the speeds of its
// friction curve alike, as a player bowing softly also lightens the bow, so
// the motion is the knee's at a smaller size. At the knee and above, the bow
// speed is 0.008 + 0.05 * velocity, 1.38 times the curve's peak at the knee.
constexpr double bowKneeVelocity = 0.625;

inline double bowSpeedAbove(double velocity)
{
    return 0.008 + 0.05 * velocity;
}

struct BowStroke
{
    double speed;      // bow speed
    double scale;      // of the knee's pressure (1 at the knee and above)
    double curveScale; // relative speeds onto the knee's friction curve
};

inline BowStroke bowStroke(double velocity)
{
    const double scale = std::min(1.0, velocity / bowKneeVelocity);
    const double speed =
        velocity < bowKneeVelocity ? scale * bowSpeedAbove(bowKneeVelocity) : bowSpeedAbove(velocity);
    return {speed, scale, 1.0 / scale};
}

// The same pressure pushes a low note harder: each period takes the bow's
// force for longer, and the stick-slip locks flatter the longer the period
// (15 cents under the key at C2 where C4 is 3). Below C3 the pressure follows
// the square root of the fundamental over C3's; in proportion to it, some
// low notes let go of their key. Notes from C3 up are bowed as before.
constexpr double bowPressurePitch = 130.8; // Hz

inline double bowPitchScale(double fundamental)
{
    return std::sqrt(std::min(1.0, fundamental / bowPressurePitch));
}

// A held bow keeps the strike point moving at a size in proportion to its
// speed, so a bowed voice's energy grows with the square of the bow speed.
// Glide reads that energy in units of the knee stroke's: a held note keeps
// one pitch at every velocity and still sinks back as it fades.
inline double bowGlideScale(double velocity)
{
    const double ratio = bowSpeedAbove(bowKneeVelocity) / bowStroke(velocity).speed;
    return ratio * ratio;
}

} // namespace qor
