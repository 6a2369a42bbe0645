#pragma once

namespace qor
{

// One row per value of the "shape" parameter.
struct ShapeRow
{
    const char* id;
    const char* name;
    const char* pname; // label of the geometry knob
    double def;        // default geometry 0..1
    double mod;        // modulation-wheel depth: geometry = clamp(geo + wheel * mod, 0, 1)
    int steps;         // geometry steps, 0 = continuous
    double geoBase;    // the knob's quantity (pname) at geometry 0 ...
    double geoScale;   // ... and its growth to geometry 1

    // The knob's quantity at geometry g: dimensions, aspect, length, iterations
    // (before rounding), curvature term or fractal dimension.
    double geoValue(double g) const { return geoBase + geoScale * g; }
};

// One row per value of the "material" parameter.
struct MaterialRow
{
    const char* name;
    double decay;  // ring-time scale in seconds (the ring time at 500 Hz)
    double hf;     // exponent of the ring time's fall with frequency
    double bright; // exponent of the strike-spectrum tilt
    double grain;  // fixed per-mode detune in cents
};

constexpr int NUM_SHAPES = 8;

// The values of the "shape" choice, in table order.
namespace Shape
{
enum : int
{
    sphere,
    ball,
    torus,
    klein,
    mobius,
    koch,
    bolza,
    cantor,
    count
};
} // namespace Shape
static_assert(Shape::count == NUM_SHAPES, "one name per object");
constexpr int NUM_MATERIALS = 13;

extern const ShapeRow SHAPES[NUM_SHAPES];
extern const MaterialRow MATERIALS[NUM_MATERIALS];

} // namespace qor
