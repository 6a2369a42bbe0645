#pragma once

#include "BesselTable.h"
#include "ModeSet.h"
#include "ModeTable.h"
#include "ModeTableInputs.h"
#include "SpecialFunctions.h"

#include <cstdint>

namespace qor
{

// A pair of wave numbers of the flat torus, the Klein bottle or the Moebius strip.
struct IndexPair
{
    int a;
    int b;
};

// Work area of one build, one entry per mode slot.
struct ModeWork
{
    double nat[M];      // natural frequency in the object's own unit
    double lam[M];      // damping exponent: the strike gain falls by exp(-lam * rho^2 / 4)
    double gi[M];       // strike gain before normalisation
    double gl[M];       // left pickup gain before normalisation
    double gr[M];       // right pickup gain before normalisation
    std::uint8_t ok[M]; // 1 when the slot belongs to the table
};

constexpr int NUM_KOCH_SETS = 4;    // iterations 0..3
constexpr int NUM_CANTOR_SETS = 11; // dimension 0.5 + 0.05 i

// The mode-table builder with its fixed data: per-slot random tables, the pair
// lists and the stored eigen-data sets, all made once by the constructor (the
// only place that allocates, besides the first growth of the Bessel table).
// Afterwards only the work areas change, and only inside build(), which runs on
// the worker thread and takes no lock.
class ShapeBuilder
{
public:
    ShapeBuilder();

    // Builds the table of `in` into `out`, overwriting every field of it.
    void build(const ModeTableInputs& in, ModeTable& out);

    // Writes slots 4d .. 4d + 3 of W: one eigenvalue of multiplicity `mult`
    // split into four sub-partials. Kpp, KqqL, KpqL (and KqqR, KpqR) are the
    // kernel sums over the degenerate eigenfunctions at the strike point p and
    // the left (right) pickup point q: sum f(p)^2, sum f(q)^2, sum f(p) f(q).
    void degree(int d, double nat, double lam, double mult, double Kpp, double KqqL, double KpqL, double KqqR,
                double KpqR);

    // In place: flips each mode whose first strike value is negative, then (for
    // tolerance > 0) averages runs of at most four near-degenerate eigenvalues.
    static void prep(ModeSet& set, double tolerance);

    double ra[M];        // strike direction weight per slot, |ra| in 0.35..1
    double rc[M];        // left pickup direction seed, -1..1
    double rc2[M];       // right pickup direction seed, -1..1
    double det[M];       // imperfection detune, -1..1
    double gdet[M];      // grain detune, -1..1
    IndexPair TPAIRS[L]; // (m, n) of the flat torus and the Klein bottle
    IndexPair MPAIRS[L]; // (m, n) of the Moebius strip
    ModeWork W;
    double RG[GEGENBAUER_COUNT];  // zonal values towards the left pickup
    double RG2[GEGENBAUER_COUNT]; // zonal values towards the right pickup
    ModeSet koch[NUM_KOCH_SETS];
    ModeSet bolza;
    ModeSet cantor[NUM_CANTOR_SETS];
    BesselTable besselTable;

private:
    void clearW();

    // Object build steps: fill W for geometry g and strike position p (both
    // 0..1) and return the reference frequency used with tune off.
    double buildSphere(double g, double p);
    double buildBall(double g, double p);
    double buildTorus(double g, double p);
    double buildKlein(double g, double p);
    double buildMobius(double g, double p);
    double buildKoch(double g, double p);
    double buildBolza(double g, double p);
    double buildCantor(double g, double p);

    // Fills W from a stored set: nat = sqrt(max(1e-6, lambda - shift)), lam = scale * lambda.
    void numeric(const ModeSet& set, double p, double scale, double shift);
};

// Strike value of mode j of `set` at position p (0..1), interpolated between
// the 9 stored profile points.
double strikeAt(const ModeSet& set, int j, double p);

// round(3g) for g in 0..1: the Koch iteration.
int kochIteration(double g);

} // namespace qor
