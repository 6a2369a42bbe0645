#include "HallImpulse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace qor;

namespace
{

const RoomMic& twoMeter = ROOM_MICS[0];
const RoomMic& audience = ROOM_MICS[1];
const RoomMic& ambience = ROOM_MICS[2];

std::vector<std::size_t> nonZero(const std::vector<float>& v)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            at.push_back(i);
    return at;
}

std::vector<std::size_t> indices(const std::vector<HallTap>& taps)
{
    std::vector<std::size_t> at;
    for (const HallTap& tap : taps)
        at.push_back(tap.index);
    return at;
}

float valueAt(const std::vector<HallTap>& taps, std::size_t index)
{
    for (const HallTap& tap : taps)
        if (tap.index == index)
            return tap.value;
    return 0.0f;
}

double energy(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return sum;
}

} // namespace

TEST(HallImpulse, TableRowsCarryUnitEnergy)
{
    for (const RoomMic& mic : ROOM_MICS)
        EXPECT_DOUBLE_EQ(mic.directEnergy + mic.earlyEnergy + mic.tailEnergy, 1.0) << mic.seed;
}

TEST(HallImpulse, DirectTaps)
{
    struct Case
    {
        const RoomMic* mic;
        double sampleRate;
        std::vector<std::size_t> at;
        std::vector<float> values;
    };
    const Case cases[] = {
        {&twoMeter, 48000, {279}, {1.0f}},
        {&twoMeter, 44100, {257}, {1.0f}},
        {&audience, 48000, {1399, 1400, 1401, 1402}, {0.2f, 0.3f, 0.3f, 0.2f}},
        {&ambience, 48000, {}, {}},
    };
    for (const Case& c : cases)
    {
        HallComponents parts;
        makeHallComponents(*c.mic, c.sampleRate, 0.3, 0.0, 1000, parts);
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ(indices(parts.direct[ch]), c.at) << c.mic->seed << " at " << c.sampleRate;
            for (std::size_t k = 0; k < c.at.size(); ++k)
                EXPECT_EQ(parts.direct[ch][k].value, c.values[k]);
        }
    }
}

TEST(HallImpulse, EarlyReflections)
{
    HallComponents parts;
    makeHallComponents(twoMeter, 48000, 0.3, 0.0, 1000, parts);
    EXPECT_NEAR(valueAt(parts.early[0], 578), -0.631036, 5e-7); // first left reflection
    EXPECT_NEAR(valueAt(parts.early[0], 396), 1.193958, 5e-7);  // second
    EXPECT_NEAR(valueAt(parts.early[1], 1374), 0.648332, 5e-7); // first right, after the ten left
    EXPECT_EQ(parts.early[0].size(), 10u);
    EXPECT_EQ(parts.early[1].size(), 10u);

    // Audience: 18 per channel between 32 and 110 ms, more of them early than late.
    makeHallComponents(audience, 48000, 0.3, 0.0, 1000, parts);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto at = indices(parts.early[ch]);
        EXPECT_EQ(at.size(), 18u);
        int early = 0;
        for (std::size_t i : at)
        {
            EXPECT_GE(i, 1536u);
            EXPECT_LE(i, 5280u);
            early += i < (1536 + 5280) / 2 ? 1 : 0;
        }
        EXPECT_GT(early, 9);
    }

    makeHallComponents(ambience, 48000, 0.3, 0.0, 1000, parts);
    EXPECT_TRUE(parts.early[0].empty());
    EXPECT_TRUE(parts.early[1].empty());
}

TEST(HallImpulse, LengthAndTailStart)
{
    std::vector<float> left{1, 2, 3}, right;
    makeHallImpulse(twoMeter, 44100, 0.3, 0.0, left, right, 1000);
    EXPECT_EQ(left.size(), 15743u);
    EXPECT_EQ(right.size(), 15743u);

    // Ambience, the longest: a 12 s hall at 48 kHz; the tail starts at 75 ms from silence.
    // 48000 * (0.075 + 1.15 * 12) is just below 666000 in doubles.
    makeHallImpulse(ambience, 48000, 12.0, 0.5, left, right, 1002);
    EXPECT_EQ(left.size(), 665999u);
    for (const auto* ch : {&left, &right})
    {
        EXPECT_EQ(nonZero(*ch).front(), 3601u);
        EXPECT_NEAR(energy(*ch, 0, ch->size()), 1.0, 1e-5);
    }

    // At least one sample, whatever the rate and decay.
    makeHallImpulse(twoMeter, 10, 0.001, 0.0, left, right, 1000);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(std::isfinite(left[0]) && std::isfinite(right[0]));
}

TEST(HallImpulse, EachComponentCarriesItsEnergy)
{
    // A row whose direct sound, reflections and tail do not overlap: before 5 ms, 5 to
    // 10 ms, from 20 ms.
    RoomMic mic{5, 1.0, false, 0.5, 0.3, 0.2, 6, 0.005, 0.01, 0.02, 0.01, 0.5, 0.0};
    std::vector<float> left, right;
    makeHallImpulse(mic, 48000, 0.3, 0.0, left, right, 7);
    for (const auto* ch : {&left, &right})
    {
        EXPECT_NEAR(energy(*ch, 0, 240), 0.5, 1e-6);
        EXPECT_NEAR(energy(*ch, 240, 960), 0.3, 1e-6);
        EXPECT_NEAR(energy(*ch, 960, ch->size()), 0.2, 1e-6);
    }

    // A component without energy adds nothing; one without samples (the direct sound
    // beyond the end) adds nothing and divides by nothing.
    mic.earlyEnergy = 0.0;
    mic.distance = 1000.0;
    makeHallImpulse(mic, 48000, 0.3, 0.0, left, right, 7);
    EXPECT_EQ(energy(left, 0, 960), 0.0);
    EXPECT_NEAR(energy(right, 960, right.size()), 0.2, 1e-6);
}

TEST(HallImpulse, OverlappingComponentsAddUp)
{
    // 2 Meter: the reflections (7 to 35 ms) fall inside the tail (from 12 ms); where they
    // meet, the response is the sum of the scaled parts.
    HallComponents parts;
    makeHallComponents(twoMeter, 48000, 0.3, 0.2, 1000, parts);
    std::vector<float> left, right;
    makeHallImpulse(twoMeter, 48000, 0.3, 0.2, left, right, 1000);

    const std::vector<float>* channels[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch)
    {
        double early = 0.0;
        for (const HallTap& tap : parts.early[ch])
            early += static_cast<double>(tap.value) * tap.value;
        const double ge = std::sqrt(0.25 / early);
        const double gt = std::sqrt(0.15 / energy(parts.tail[ch], 0, parts.tail[ch].size()));
        int insideTail = 0;
        for (const HallTap& tap : parts.early[ch])
        {
            insideTail += tap.index > 576 ? 1 : 0;
            EXPECT_NEAR((*channels[ch])[tap.index], tap.value * ge + parts.tail[ch][tap.index] * gt, 1e-6);
        }
        EXPECT_GT(insideTail, 0);
        EXPECT_NEAR((*channels[ch])[2000], parts.tail[ch][2000] * gt, 1e-7);
    }
}

TEST(HallImpulse, WithoutDarknessTheBandsAddUpToTheNoise)
{
    // tail = fade * e^(-6.9 t / T) * x, x from the 53-bit uniforms of the seeded mt19937:
    // two outputs for the common noise, then two each for left and right.
    const double fs = 48000, T = 0.3;
    HallComponents parts;
    makeHallComponents(twoMeter, fs, T, 0.0, 1234, parts);

    std::mt19937 gen(1234);
    auto uniform = [&gen]
    {
        const double a = gen();
        const double b = gen();
        return (b * 2097152.0 + std::floor(a / 2048.0)) / 9007199254740992.0;
    };
    const std::size_t s = 576; // 12 ms
    for (std::size_t j = s; j < s + 4000; ++j)
    {
        const double t = (j - s) / fs;
        const double envelope = (1 - std::exp(-t / 0.01)) * std::exp(-6.9 * t / T);
        const double c = 2 * uniform() - 1;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = 0.5 * (2 * uniform() - 1) + 0.5 * c;
            ASSERT_NEAR(parts.tail[ch][j], envelope * x, 1e-6) << ch << " at " << j;
        }
    }
    EXPECT_EQ(parts.tail[0][s - 1], 0.0f);
}

TEST(HallImpulse, DarknessShortensTheHighBandAndIsCapped)
{
    // High-frequency share of the late tail: energy of the first difference over energy.
    auto brightness = [](double darkness)
    {
        HallComponents parts;
        makeHallComponents(twoMeter, 48000, 1.0, darkness, 1000, parts);
        const std::vector<float>& v = parts.tail[0];
        double diff = 0.0, sum = 0.0;
        for (std::size_t i = 24000; i < v.size(); ++i)
        {
            diff += (static_cast<double>(v[i]) - v[i - 1]) * (static_cast<double>(v[i]) - v[i - 1]);
            sum += static_cast<double>(v[i]) * v[i];
        }
        return diff / sum;
    };
    EXPECT_NEAR(brightness(0.0), 2.0, 0.05); // white noise
    EXPECT_LT(brightness(1.0), 0.5 * brightness(0.0));

    // Ambience adds 0.12: darkness 0.95 and 1 both give d = 1.
    std::vector<float> l1, r1, l2, r2;
    makeHallImpulse(ambience, 48000, 0.3, 0.95, l1, r1, 1002);
    makeHallImpulse(ambience, 48000, 0.3, 1.0, l2, r2, 1002);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    makeHallImpulse(ambience, 48000, 0.3, 0.8, l2, r2, 1002);
    EXPECT_NE(l1, l2);
}

TEST(HallImpulse, SameInputsGiveTheSameResponse)
{
    std::vector<float> l1, r1, l2, r2;
    makeHallImpulse(audience, 44100, 0.5, 0.3, l1, r1, 1001);
    makeHallImpulse(audience, 44100, 0.5, 0.3, l2, r2, 1001);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    EXPECT_NE(l1, r1);

    // Another noise seed changes the tail only.
    HallComponents a, b;
    makeHallComponents(audience, 44100, 0.5, 0.3, 1001, a);
    makeHallComponents(audience, 44100, 0.5, 0.3, 1002, b);
    ASSERT_EQ(indices(a.early[1]), indices(b.early[1]));
    for (std::size_t k = 0; k < a.early[1].size(); ++k)
        EXPECT_EQ(a.early[1][k].value, b.early[1][k].value);
    EXPECT_NE(a.tail[1], b.tail[1]);
}
