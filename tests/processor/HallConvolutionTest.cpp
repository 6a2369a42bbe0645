// The hall's convolution on the audio side: a new response crossfades in, a reset starts
// from a cleared convolution, a convolver that does not fit the last prepare is given
// back; and the longest hall equals JUCE's convolution of the same response.

#include "HallConvolution.h"
#include "HallImpulse.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <random>

using namespace qor;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr size_t delay = 300;
const int fadeSamples = (int)std::lround(HallConvolution::crossfadeSeconds * rate);

// One tap of `gain` at `delay` on both channels.
std::unique_ptr<HallConvolver> tap(float gain, double sampleRate = rate, int maxBlock = block)
{
    std::vector<float> h(delay + 1, 0.0f);
    h[delay] = gain;
    return HallConvolver::create(h.data(), h.data(), h.size(), sampleRate, maxBlock, {});
}

// Plays the audio thread (offline, so the results are exact) and the worker's part of
// collecting, keeping every input sample; left and right get the same signal.
struct AudioSide
{
    AudioSide(int maxBlock = block)
    {
        hall.prepare(rate, maxBlock);
        EXPECT_FALSE(hall.takeReloadRequest()); // the processor asks once it has stored the rate
    }

    // One block of noise; the left output.
    std::vector<float> run(int n = block)
    {
        std::vector<float> x((size_t)n), left((size_t)n), right((size_t)n);
        for (auto& v : x)
            v = noise(random);
        input.insert(input.end(), x.begin(), x.end());
        hall.process(x.data(), x.data(), left.data(), right.data(), n, true);
        EXPECT_EQ(left, right);
        hall.collect();
        return left;
    }

    float delayed(size_t t) const { return t >= delay ? input[t - delay] : 0.0f; }

    HallConvolution hall;
    std::vector<float> input;
    std::mt19937 random{3};
    std::uniform_real_distribution<float> noise{-0.5f, 0.5f};
};

// The output from input sample `from` on must be expected(t) for every absolute index t.
template <typename Expected> void expectOutput(AudioSide& a, int blocks, Expected expected, const char* what)
{
    for (int b = 0; b < blocks; ++b)
    {
        const size_t start = a.input.size();
        const auto y = a.run();
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], expected(start + i), 1e-6) << what << ", sample " << start + i;
    }
}
} // namespace

TEST(HallConvolution, ANewResponseCrossfadesInOver50ms)
{
    AudioSide a;
    a.hall.load(tap(1.0f));
    expectOutput(
        a, 4, [&](size_t t) { return a.delayed(t); }, "first response");

    // The new convolver starts empty when it is taken, with this block.
    const size_t taken = a.input.size();
    a.hall.load(tap(-1.0f));
    expectOutput(
        a, 6,
        [&](size_t t)
        {
            const float fresh = t >= taken + delay ? -a.delayed(t) : 0.0f;
            const float g = std::min(1.0f, (float)(t - taken + 1) / (float)fadeSamples);
            return g * fresh + (1.0f - g) * a.delayed(t);
        },
        "crossfade");
    EXPECT_EQ(a.hall.getCurrentIRSize(), delay + 1);
}

TEST(HallConvolution, AResetInstallsTheWaitingConvolverAtOnce)
{
    AudioSide a;
    a.hall.load(tap(1.0f));
    a.run();
    a.run();
    // The worker offers a fresh convolver with the hall's restart: nothing of the
    // earlier input, no crossfade.
    const size_t reset = a.input.size();
    a.hall.load(tap(1.0f));
    a.hall.reset();
    expectOutput(
        a, 3, [&](size_t t) { return t >= reset + delay ? a.delayed(t) : 0.0f; }, "after the reset");
    EXPECT_FALSE(a.hall.takeReloadRequest());
}

TEST(HallConvolution, AResetWithNoneWaitingSilencesUntilAFreshOneArrives)
{
    AudioSide a;
    a.hall.load(tap(1.0f));
    a.run();
    a.hall.reset();
    EXPECT_TRUE(a.hall.takeReloadRequest());
    expectOutput(
        a, 2, [](size_t) { return 0.0f; }, "without a convolver");
    EXPECT_EQ(a.hall.getCurrentIRSize(), 0u);

    const size_t arrived = a.input.size();
    a.hall.load(tap(1.0f));
    expectOutput(
        a, 2, [&](size_t t) { return t >= arrived + delay ? a.delayed(t) : 0.0f; }, "fresh");

    // A reset of a convolver that has not yet processed anything keeps it.
    a.hall.load(tap(1.0f));
    a.hall.idle(); // hall off: installed at once
    const size_t installed = a.input.size();
    a.hall.reset();
    EXPECT_FALSE(a.hall.takeReloadRequest());
    expectOutput(
        a, 1, [&](size_t t) { return t >= installed + delay ? a.delayed(t) : 0.0f; }, "kept");
}

TEST(HallConvolution, GivesBackConvolversThatDoNotFitThePrepare)
{
    AudioSide a(1024);
    struct Case
    {
        double sampleRate;
        int maxBlock;
        bool fits;
    };
    const Case cases[] = {{44100.0, 1024, false}, {rate, 512, false}, {rate, 2048, true}, {rate, 1024, true}};
    for (const auto& c : cases)
    {
        a.hall.prepare(rate, 1024);
        a.hall.load(tap(1.0f, c.sampleRate, c.maxBlock));
        a.run();
        EXPECT_EQ(a.hall.getCurrentIRSize(), c.fits ? delay + 1 : 0u) << c.sampleRate << " " << c.maxBlock;
        EXPECT_EQ(a.hall.takeReloadRequest(), !c.fits) << c.sampleRate << " " << c.maxBlock;
    }
    // A prepare gives back the convolver in use.
    a.hall.prepare(rate, 1024);
    EXPECT_EQ(a.hall.getCurrentIRSize(), 0u);
}

TEST(HallConvolution, TheLongestHallEqualsJuceConvolution)
{
    // The worker's sum at 12 s, every distant microphone at 0.5 (gain 0.5).
    std::array<std::vector<float>, 2 * NUM_ROOM_MICS> responses;
    for (int i = 0; i < NUM_ROOM_MICS; ++i)
        makeHallImpulse(ROOM_MICS[i], rate, 12.0, 0.5, responses[(size_t)(2 * i)],
                        responses[(size_t)(2 * i + 1)], 1000 + i);
    const float gains[NUM_ROOM_MICS] = {0.5f, 0.5f, 0.5f};
    std::vector<float> left, right;
    ASSERT_TRUE(sumHallResponses(responses, gains, left, right));
    const int length = (int)left.size();

    juce::dsp::Convolution reference(juce::dsp::Convolution::NonUniform{16384});
    reference.prepare({rate, (juce::uint32)block, 2});
    juce::AudioBuffer<float> response(2, length);
    response.copyFrom(0, 0, left.data(), length);
    response.copyFrom(1, 0, right.data(), length);
    reference.loadImpulseResponse(std::move(response), rate, juce::dsp::Convolution::Stereo::yes,
                                  juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> buffer(2, block);
    auto runReference = [&]
    {
        juce::dsp::AudioBlock<float> audio(buffer);
        reference.process(juce::dsp::ProcessContextReplacing<float>(audio));
    };
    // JUCE loads on a thread of its own and installs the response inside process().
    for (int i = 0; i < 6000 && reference.getCurrentIRSize() != length; ++i)
    {
        buffer.clear();
        runReference();
        juce::Thread::sleep(5);
    }
    ASSERT_EQ(reference.getCurrentIRSize(), length);
    reference.reset(); // ends JUCE's crossfade from the empty response

    auto convolver = HallConvolver::create(left.data(), right.data(), left.size(), rate, block, {});
    ASSERT_NE(convolver, nullptr);

    // Three bursts of noise, then the whole tail.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const int total = length + 2 * block;
    std::vector<float> ours[2] = {std::vector<float>(block), std::vector<float>(block)};
    double worst = 0.0;
    for (int t = 0; t < total; t += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const int s = t + i;
                const bool burst = s < 64 || (s >= 20000 && s < 20100) || (s >= 300001 && s < 300033);
                buffer.setSample(ch, i, burst ? noise(random) : 0.0f);
            }
        convolver->process(buffer.getReadPointer(0), buffer.getReadPointer(1), ours[0].data(), ours[1].data(),
                           block, true);
        runReference();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                worst = std::max(worst, (double)std::abs(ours[ch][(size_t)i] - buffer.getSample(ch, i)));
    }
    EXPECT_LT(worst, 1e-5);
    RecordProperty("largestDifference", juce::String(worst, 10).toStdString());
}
