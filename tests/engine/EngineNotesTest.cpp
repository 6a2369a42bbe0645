#include "EngineFixtures.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace
{

std::unique_ptr<Engine> engineWith(int mode = VoiceMode::polyphonic)
{
    auto e = makeEngine(spreadTable(8));
    e->setParameter(EngineParam::mono, mode);
    return e;
}

double hz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

} // namespace

TEST(EngineNotes, PolyphonicVoiceChoice)
{
    struct Case
    {
        const char* what;
        int active;        // voices 0..active-1 are sounding notes 40 + index
        double energy[NV]; // E per voice
        unsigned heldMask; // bit v: voice v held
        unsigned sustMask; // bit v: voice v sustained
        int note;
        int expected;
    };
    const Case cases[] = {
        {"first free voice", 3, {}, 0x7, 0, 80, 3},
        {"re-strike of a sounding note", 16, {}, 0xffff, 0, 45, 5},
        {"steal: quietest held voice",
         16,
         {1, 1, 1, 0.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         0xffff,
         0,
         90,
         3},
        {"steal: lowest index among equals", 16, {}, 0xffff, 0, 90, 0},
        {"steal: released voice before held", 16, {}, 0xffff & ~(1u << 9), 0, 90, 9},
        {"steal: released beats sustained", 16, {}, 0, 0xffff & ~(1u << 12), 90, 12},
        {"steal: loud released voice kept over quiet held one",
         16,
         {10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 0},
         0x8000,
         0,
         90,
         15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto e = engineWith();
        for (int v = 0; v < c.active; ++v)
            e->noteOn(40 + v, 0.5);
        Render r;
        r.run(*e, 256);
        for (int v = 0; v < c.active; ++v)
        {
            Voice& voice = EngineTestAccess::state(*e).voices[v];
            voice.E = c.energy[v];
            voice.held = (c.heldMask >> v) & 1u;
            voice.sust = (c.sustMask >> v) & 1u;
        }
        const double xBefore = e->state().voices[c.expected].x[0];
        if (c.note == 45)
        {
            EngineTestAccess::state(*e).voices[c.expected].dT =
                1.0; // a closing damper lifts, the sustain mark goes
            EngineTestAccess::state(*e).voices[c.expected].sust = true;
        }
        e->noteOn(c.note, 0.5);

        const Voice& v = e->state().voices[c.expected];
        EXPECT_EQ(v.note, c.note) << c.what;
        EXPECT_TRUE(v.active && v.held) << c.what;
        EXPECT_FALSE(v.sust) << c.what;
        EXPECT_EQ(v.dT, 0.0) << c.what;
        EXPECT_DOUBLE_EQ(v.dRate, 1.0 / (0.004 * 48000.0)) << c.what;
        EXPECT_EQ(v.ex, Excitation::mallet) << c.what;
        if (c.note == 45)
        {
            EXPECT_EQ(v.x[0], xBefore) << "a re-strike keeps the modes ringing";
        }
        else
        {
            EXPECT_EQ(v.E, 0.0) << c.what << ": a new or stolen voice starts from silence";
        }
        for (int o = 0; o < NV; ++o)
        {
            if (o != c.expected && o < c.active)
            {
                EXPECT_EQ(e->state().voices[o].note, 40 + o) << c.what;
            }
        }
    }
}

TEST(EngineNotes, ReleaseDamperSustainAndRingOut)
{
    auto e = engineWith();
    e->noteOn(60, 0.5);
    const Voice& v = e->state().voices[0];

    e->noteOff(61, 0.5); // another key: nothing
    EXPECT_TRUE(v.held);
    e->noteOff(60, 0.5);
    EXPECT_FALSE(v.held);
    EXPECT_EQ(v.dT, 1.0);
    EXPECT_EQ(v.th, 192); // 4 ms of damper contact
    EXPECT_DOUBLE_EQ(v.dRate, 1.0 / (48000.0 * 0.06 * std::pow(0.1, 0.5)));

    // Pedal down catches the closing damper; pedal up damps over 23.9 ms.
    e->sustain(true);
    EXPECT_TRUE(v.sust);
    EXPECT_EQ(v.dT, 0.0);
    EXPECT_DOUBLE_EQ(v.dRate, 1.0 / 480.0);
    e->noteOn(64, 0.5);
    e->noteOff(64, 0.5); // released under the pedal: sustained, not damped
    EXPECT_TRUE(e->state().voices[1].sust);
    EXPECT_EQ(e->state().voices[1].dT, 0.0);
    e->sustain(false);
    for (int i : {0, 1})
    {
        EXPECT_FALSE(e->state().voices[i].sust);
        EXPECT_EQ(e->state().voices[i].dT, 1.0);
        EXPECT_NEAR(1.0 / (e->state().voices[i].dRate * 48000.0), 0.0239, 5e-5);
    }

    // Ring out: key-up neither damps nor sustains; the pedal still does.
    e->setParameter(EngineParam::ring, 1.0);
    e->noteOn(67, 0.5);
    const Voice& w = e->state().voices[2];
    e->noteOff(67, 0.5);
    EXPECT_FALSE(w.held || w.sust);
    EXPECT_EQ(w.dT, 0.0);
    e->sustain(true);
    EXPECT_TRUE(w.sust);
    e->sustain(false);
    EXPECT_EQ(w.dT, 1.0);

    // Panic frees everything but keeps the pedal.
    e->sustain(true);
    e->panic();
    for (const auto& voice : e->state().voices)
        EXPECT_FALSE(voice.active);
    EXPECT_TRUE(e->state().sus);
    e->setParameter(EngineParam::ring, 0.0);
    e->noteOn(70, 0.5);
    e->noteOff(70, 0.5);
    EXPECT_TRUE(e->state().voices[0].sust);
}

TEST(EngineNotes, DamperClosesInItsTimeAndReleaseVelocityIsClamped)
{
    struct Case
    {
        double rv;
        double seconds;
    };
    for (const Case c : {Case{0.0, 0.06 * std::pow(0.1, 0.05)}, Case{0.05, 0.0535}, Case{0.5, 0.019},
                         Case{1.0, 0.006}, Case{3.0, 0.006}})
    {
        auto e = engineWith();
        e->noteOn(60, 0.5);
        e->noteOff(60, c.rv);
        Render r;
        int samples = 0;
        while (e->state().voices[0].d < 1.0 && samples < 48000)
        {
            r.run(*e, 1, 1);
            ++samples;
        }
        // The damper moves at control points, one step per 128 samples.
        EXPECT_NEAR(samples / 48000.0, c.seconds, 128 / 48000.0) << "rv " << c.rv;
        EXPECT_EQ(e->state().voices[0].d, 1.0);
    }
}

TEST(EngineNotes, PageEvents)
{
    auto e = engineWith();
    e->handlePageEvent({Note, 60, 0.8f});
    EXPECT_TRUE(e->state().voices[0].held);
    EXPECT_EQ(e->state().lastNote, 60);
    e->handlePageEvent({Note, 60, 0.0f}); // velocity 0: note-off with release 0.5
    EXPECT_FALSE(e->state().voices[0].held);
    EXPECT_DOUBLE_EQ(e->state().voices[0].dRate, 1.0 / (48000.0 * 0.06 * std::pow(0.1, 0.5)));
    e->handlePageEvent({Sustain, 1, 0.0f});
    EXPECT_TRUE(e->state().sus);
    e->handlePageEvent({Sustain, 0, 0.0f});
    EXPECT_FALSE(e->state().sus);
    e->handlePageEvent({Panic, 0, 0.0f});
    EXPECT_FALSE(e->state().voices[0].active);
}

TEST(EngineNotes, MonoStack)
{
    auto e = engineWith(VoiceMode::mono);
    const Voice& v = e->state().voices[0];
    e->noteOn(57, 0.6);
    e->noteOn(59, 0.6);
    e->noteOn(60, 0.8); // monoVel 0.8
    EXPECT_EQ(e->state().monoN, 3);
    EXPECT_EQ(v.note, 60);
    EXPECT_DOUBLE_EQ(v.f0, hz(60)); // no glide: jumps
    for (int i = 1; i < NV; ++i)
        EXPECT_FALSE(e->state().voices[i].active);

    // Releasing the top strikes the note below at 0.85 of the last velocity.
    const uint32_t before = e->state().seed;
    e->noteOff(60, 0.5);
    EXPECT_EQ(v.note, 59);
    EXPECT_DOUBLE_EQ(v.f0, hz(59));
    EXPECT_DOUBLE_EQ(v.vel, 0.85 * 0.8);
    EXPECT_EQ(e->state().seed, lcgAdvance(before, 11));

    // Releasing a note under the top changes nothing.
    e->noteOn(62, 0.7);
    e->noteOff(59, 0.5);
    EXPECT_EQ(e->state().monoN, 2);
    EXPECT_EQ(v.note, 62);
    EXPECT_TRUE(v.held);

    // A repeated note moves to the top instead of entering twice.
    e->noteOn(57, 0.7);
    EXPECT_EQ(e->state().monoN, 2);
    EXPECT_EQ(e->state().monoStack[0], 62);
    EXPECT_EQ(e->state().monoStack[1], 57);

    e->noteOff(62, 0.5);
    e->noteOff(57, 0.5); // last key up: damped
    EXPECT_EQ(e->state().monoN, 0);
    EXPECT_FALSE(v.held);
    EXPECT_EQ(v.dT, 1.0);
}

TEST(EngineNotes, ThirtyThirdNoteSoundsButIsNotRemembered)
{
    auto e = engineWith(VoiceMode::mono);
    for (int i = 0; i < 33; ++i)
        e->noteOn(40 + i, 0.5);
    EXPECT_EQ(e->state().monoN, 32);
    EXPECT_EQ(e->state().voices[0].note, 72);
    EXPECT_EQ(e->state().monoStack[31], 71);
    e->noteOff(72, 0.5); // not in the stack and not the top: nothing
    EXPECT_EQ(e->state().voices[0].note, 72);
    EXPECT_EQ(e->state().monoN, 32);
    e->noteOff(71, 0.5); // the top: back to 70
    EXPECT_EQ(e->state().voices[0].note, 70);
}

TEST(EngineNotes, LegatoMovesThePitchWithoutStriking)
{
    auto e = engineWith(VoiceMode::legato);
    e->setParameter(EngineParam::glide, 0.3); // portamento
    const Voice& v = e->state().voices[0];
    e->noteOn(60, 0.5); // first note of a phrase: strikes, no glide from silence
    EXPECT_EQ(v.ex, Excitation::mallet);
    EXPECT_DOUBLE_EQ(v.f0, hz(60));

    const uint32_t before = e->state().seed;
    e->noteOn(64, 0.9);
    EXPECT_EQ(e->state().seed, before) << "no strike: no draws";
    EXPECT_DOUBLE_EQ(v.fT, hz(64));
    EXPECT_DOUBLE_EQ(v.f0, hz(60)); // glides from the sounding pitch
    EXPECT_DOUBLE_EQ(e->state().monoVel, 0.9);

    Render r;
    r.run(*e, 128);
    EXPECT_GT(v.f0, hz(60));
    EXPECT_LT(v.f0, hz(64));
    // About 95 % of the way on a log scale after 2 glide^2 seconds.
    r.run(*e, static_cast<int>(2 * 0.09 * 48000) - 128);
    EXPECT_NEAR(std::log(v.f0 / hz(60)) / std::log(hz(64) / hz(60)), 0.95, 0.01);

    const uint32_t beforeOff = e->state().seed;
    e->noteOff(64, 0.5); // back to 60 without a strike
    EXPECT_EQ(e->state().seed, beforeOff);
    EXPECT_EQ(v.note, 60);
    EXPECT_DOUBLE_EQ(v.fT, hz(60));
}

TEST(EngineNotes, PolyphonicNoteHeldAcrossASwitchToMono)
{
    auto e = engineWith(VoiceMode::polyphonic);
    e->noteOn(50, 0.5);
    e->noteOn(52, 0.5); // voice 1
    e->setParameter(EngineParam::mono, VoiceMode::mono);
    e->noteOn(60, 0.5);  // mono takes voice 0
    e->noteOff(52, 0.5); // stack not empty: the polyphonic voice keeps its key
    EXPECT_TRUE(e->state().voices[1].held);
    e->noteOff(60, 0.5);
    e->noteOff(52, 0.5); // stack empty: the polyphonic rule applies
    EXPECT_FALSE(e->state().voices[1].held);
}
