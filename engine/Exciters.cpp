// Setting a voice going: per-hit variation, mallet, pluck and bow set-ups,
// the mount retune and the knock-train test.
#include "BowStroke.h"
#include "Engine.h"
#include "LcgRandom.h"
#include "NoteMath.h"

#include <algorithm>
#include <cmath>

namespace qor
{

void Engine::startExciter(Voice& v, double velocity)
{
    const int exciter =
        std::min<int>(Exciter::bow, std::max<int>(Exciter::mallet, rounded(p[EngineParam::exciter])));
    double hard = p[EngineParam::hard];
    const double vary = p[EngineParam::vary];
    const double incS = 4.0 * p[EngineParam::inc] * p[EngineParam::inc];

    // A new noise stream for the voice, before this strike's draws.
    v.noise = noiseStreamSeed(seed, ++strikes);

    // Per-hit variation: six draws in this order. The phases are 6.283 * r,
    // deliberately not 2 pi * r: this is the sound the instrument has (and
    // the page's engine draws them the same way).
    if (vary > 0.0)
    {
        const double f1 = 0.12 + 0.5 * rand();
        const double f2 = 0.7 + 1.3 * rand();
        const double ph1 = 6.283 * rand();
        const double ph2 = 6.283 * rand();
        for (int k = 0; k < M; ++k)
            v.vg[k] = 1.0 + 0.7 * vary * (0.6 * std::cos(k * f1 + ph1) + 0.4 * std::cos(k * f2 + ph2));
        hard = std::min(1.0, std::max(0.0, hard + 0.2 * vary * (2.0 * rand() - 1.0)));
        velocity = std::min(1.0, std::max(0.01, velocity * (1.0 + 0.15 * vary * (2.0 * rand() - 1.0))));
    }
    else
    {
        for (int k = 0; k < M; ++k)
            v.vg[k] = 1.0;
    }
    v.vel = velocity;
    v.glideScale = exciter == Exciter::bow ? bowGlideScale(velocity) : 1.0;

    if (exciter == Exciter::mallet)
    {
        // Mallet: Hertz contact; tau is the contact time at unit velocity, s.
        v.ex = Excitation::mallet;
        const double vStart = std::max(0.02, 0.6 * velocity * velocity + 0.4 * velocity);
        const double tau = 0.006 * std::pow(0.02, hard);
        v.mk = std::pow(3.218 / tau, 2.5); // Hertz contact stiffness for unit mass
        v.mh = 0.3 + 2.5 * (1.0 - hard);
        v.mArm = 60.0 * velocity * velocity * (1.0 - hard) * (1.0 - hard);
        const double lvCon = 2.0 * p[EngineParam::iContact] * incS;
        v.mGap = vStart * 0.003 * std::min(1.0, lvCon);
        v.mx = -v.mGap;
        v.mv = vStart;
        v.mt = 0;
        v.mFirst = true;
    }
    else if (exciter == Exciter::pluck)
    {
        // Pluck: catch over pTb samples, release decaying over pTau samples, pick click.
        v.ex = Excitation::pluck;
        v.pt = 0;
        v.pTb = std::max(8, rounded(0.030 * fs * std::pow(0.15, velocity)));
        v.pTau = 0.0015 * fs * std::pow(0.05, hard);
        v.pF = 1.2 * velocity;
        const double fc = 2500.0 + 3000.0 * hard;
        const double r = std::exp(-250.0 / fs);
        v.pka = r * std::cos(TWO_PI * fc / fs);
        v.pkb = r * std::sin(TWO_PI * fc / fs);
    }
    else
    {
        v.ex = Excitation::bow; // the bow follows the key in the render
    }

    v.hi = v.kmax;
    retuneMount();

    const double lvMount = 2.0 * p[EngineParam::iMount] * incS;
    if (rand() < 0.1 * std::min(lvMount, 4.0) * velocity)
        train(2 + static_cast<int>(std::floor(4.0 * rand())), 0.012, 0.25 * velocity);
}

void Engine::train(int cnt, double gap, double amp)
{
    for (auto& t : trains)
        if (!t.on)
        {
            t.on = true;
            t.cnt = cnt;
            t.t = 0.0; // knocks in the next slice
            t.gap = gap;
            t.amp = amp;
            return;
        }
}

void Engine::retuneMount()
{
    // Draws alternate: frequency of resonator i, then its input gain.
    for (int i = 0; i < MOUNT_MODES; ++i)
    {
        const double r = std::exp(-mS[i] / fs);
        const double w = TWO_PI * mF[i] * (1.0 + 0.08 * (rand() - 0.5)) / fs;
        mA[i] = r * std::cos(w);
        mB[i] = r * std::sin(w);
        mIg[i] = 0.55 + 0.9 * rand();
    }
}

} // namespace qor
