/*
 * Read-only rows for eight shapes and thirteen materials, indexed by the shape and material
 * numbers that the inputs clamp into range.
 */
#include "ObjectCatalogue.h"

namespace qor
{

// The wheel depth times the wheel is added to geometry: Koch's 0 ignores the wheel, and the
// string's -0.4 lowers geometry.
const ShapeRow SHAPES[NUM_SHAPES] = {
    // id, name, knob label, default geometry, wheel depth, steps, knob quantity base and scale
    {"sphere", "N-Sphere", "Dimensions", 1.0 / 9.0, 4.0 / 9.0, 0, 1.0, 9.0},
    {"ball", "N-Ball", "Dimensions", 2.0 / 7.0, 3.0 / 7.0, 0, 1.0, 7.0},
    {"torus", "Flat Torus", "Aspect", 0.25, 0.5, 0, 1.0, 2.0},
    {"klein", "Klein Bottle", "Aspect", 0.25, 0.5, 0, 1.0, 2.0},
    {"mobius", "Mobius Strip", "Length", 0.4, 0.4, 0, 2.0, 10.0},
    {"koch", "Koch Drum", "Iterations", 1.0, 0.0, 3, 0.0, 3.0},
    {"bolza", "Hyperbolic", "Curvature term", 0.0, 1.0, 0, 0.0, 1.0},
    {"cantor", "Fractal String", "Dimension", 0.6, -0.4, 0, 0.5, 0.5},
};

// Indexed by the truncated material value; the inputs read only each row's bright and grain
// values.
const MaterialRow MATERIALS[NUM_MATERIALS] = {
    {"Rosewood", 0.9, 1.1, 0.35, 12},  {"Steel", 5, 0.55, 0.15, 3},     {"Bronze", 8, 0.45, 0.2, 4},
    {"Brass", 4, 0.7, 0.25, 5},        {"Aluminum", 9, 0.4, 0.3, 2},    {"Glass", 3.5, 0.6, 0.2, 2},
    {"Porcelain", 1.8, 0.75, 0.3, 6},  {"Slate", 1.2, 0.9, 0.35, 15},   {"Ice", 1.5, 0.5, 0.1, 20},
    {"Gut & Nylon", 3, 1.3, 0.5, 1},   {"Hide", 0.6, 1.0, 0.6, 8},      {"Aether", 40, 0.05, 0.15, 0},
    {"Inverse", 6, -0.9, 0, 3},
};

} // namespace qor
