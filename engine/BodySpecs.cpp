/*
 * Defines the body-type table that bodyResonances and designBody read to build the body's
 * band-pass resonances.
 */
#include "BodySpecs.h"

namespace qor
{

// The row index is the body value; row 0 is never read, because type 0 yields no resonances.
const BodySpec BODIES[NUM_BODIES] = {
    {"None", 0, 0, 0, 0, 0, 0},
    {"Wood Frame", 250, 3000, 14, 12, 3, 0},
    {"Box", 110, 2200, 16, 10, 5, 105},
    {"Guitar Body", 180, 3500, 18, 15, 8, 98},
    {"Soundboard", 60, 4200, 24, 22, 13, 0},
    {"Metal Tank", 80, 6000, 24, 70, 21, 0},
    {"Cave", 40, 1600, 24, 55, 34, 0},
};

} // namespace qor
