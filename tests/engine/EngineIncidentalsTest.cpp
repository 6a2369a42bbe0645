#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qor;
using namespace qor::test;

namespace
{

std::vector<double> play(Engine& e, const std::vector<int>& notes, int samples)
{
    for (int n : notes)
        e.noteOn(n, 0.9);
    std::vector<double> out;
    Render r;
    r.run(e, samples, 100, [&](int n) { out.insert(out.end(), r.left, r.left + n); });
    return out;
}

} // namespace

// Incidental levels scale with 4 inc^2: at inc 0 every fader is inert, and
// sympathy needs two voices in the previous slice.
TEST(EngineIncidentals, InertWhenOff)
{
    struct Case
    {
        const char* what;
        double inc;
        std::vector<int> faders; // parameter indices set to 1
        std::vector<int> notes;
    };
    const Case cases[] = {
        {"inc 0, every fader up", 0.0, {5, 6, 7, 8, 9, 10, 11}, {48, 55}},
        {"sympathy with one voice", 1.0, {10}, {48}},
    };
    for (const auto& c : cases)
        for (int exciter = 0; exciter < Exciter::count; ++exciter)
        {
            auto plain = makeEngine(spreadTable(64));
            auto faded = makeEngine(spreadTable(64));
            plain->p[EngineParam::exciter] = faded->p[EngineParam::exciter] = exciter;
            faded->p[EngineParam::inc] = c.inc;
            for (int i : c.faders)
                faded->p[i] = 1.0;
            EXPECT_EQ(play(*plain, c.notes, 4000), play(*faded, c.notes, 4000))
                << c.what << " exciter " << exciter;
        }
}

TEST(EngineIncidentals, ContactGapGlideAndSympathyAct)
{
    // Contact: the mallet starts away from the surface and makes approach noise.
    auto e = makeEngine(spreadTable(64));
    e->p[EngineParam::inc] = 1.0;
    e->p[EngineParam::iContact] = 1.0;
    e->noteOn(60, 1.0);
    EXPECT_DOUBLE_EQ(e->voices[0].mGap, 0.003);
    EXPECT_DOUBLE_EQ(e->voices[0].mx, -0.003);

    // Glide: up to 1 + 0.216 with lvGlide 6 and Es >= 3.
    e->p[EngineParam::iGlide] = 1.0;
    Render r;
    r.run(*e, 1024); // the mallet lands after about 3 ms
    EXPECT_GT(e->voices[0].glide, 1.0);
    EXPECT_LT(e->voices[0].glide, 1.216);
    e->voices[0].Es = 4.0;
    const double w0 = e->voices[0].w0;
    r.run(*e, 1);
    EXPECT_NEAR(e->voices[0].glide, 1.216, 1e-15);
    EXPECT_GT(e->voices[0].w0, w0); // coefficients follow the glide

    // Sympathy: two voices pull each other once both were active in a slice.
    auto alone = makeEngine(spreadTable(64));
    auto coupled = makeEngine(spreadTable(64));
    coupled->p[EngineParam::inc] = 1.0;
    coupled->p[EngineParam::iSymp] = 1.0;
    EXPECT_NE(play(*alone, {48, 55}, 1000), play(*coupled, {48, 55}, 1000));
}

TEST(EngineIncidentals, MountKnocksAreHeardOnlyWithTheMountFader)
{
    for (double iMount : {0.0, 1.0})
    {
        auto e = makeEngine(spreadTable(64));
        e->p[EngineParam::inc] = 1.0;
        e->p[EngineParam::iMount] = iMount;
        e->train(3, 0.012, 0.5); // no voice at all
        Render r;
        double peak = 0.0, tail = 0.0;
        r.run(*e, 4800, 128,
              [&](int n)
              {
                  for (int i = 0; i < n; ++i)
                      peak = std::max(peak, std::fabs(r.left[i]));
              });
        r.run(*e, 4 * 48000);
        r.run(*e, 128, 128,
              [&](int n)
              {
                  for (int i = 0; i < n; ++i)
                      tail = std::max(tail, std::fabs(r.left[i]));
              });
        if (iMount == 0.0)
        {
            EXPECT_EQ(peak, 0.0);
        }
        else
        {
            EXPECT_GT(peak, 1e-4);
            EXPECT_LT(tail, 1e-12); // rung out
        }
    }
}
