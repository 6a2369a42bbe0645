// The instrument's sound, pinned: fixed phrases rendered through the engine
// alone and through the whole processor, each hashed over the bits of its
// samples. Work that must keep the sound keeps these hashes. Work that changes
// the sound on purpose replaces a hash with the value its failure prints (and
// says so in its commit).
//
// Each phrase is rendered with the portable mode bank and coefficient code and,
// where the processor runs them, with the AVX2 and the AVX-512 code; the
// portable code differs from the vector code in its last bits (fused
// multiply-adds), so it has its own hash; AVX2 and AVX-512 share one.

#include "CpuFeatures.h"
#include "ProcessorFixture.h"

#include "ModeBank.h"
#include "ModeTableInputs.h"
#include "ShapeBuilder.h"
#include "SlotCoefficients.h"

#include <cinttypes>
#include <cstring>
#include <vector>

using namespace qor;

namespace
{
// FNV-1a over the bytes of the samples, in order.
struct SampleHash
{
    std::uint64_t value = 14695981039346656037ull;
    double peak = 0.0; // a silent phrase would pin nothing

    template <typename T> void add(T sample)
    {
        peak = std::max(peak, std::abs((double)sample));
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &sample, sizeof(T));
        for (const unsigned char b : bytes)
            value = (value ^ b) * 1099511628211ull;
    }
};

std::string hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

enum class Kernels
{
    portable,
    avx2,
    avx512 // the AVX-512 mode bank with the AVX2 coefficients
};

void useKernels(Engine& engine, Kernels kernels)
{
    const bool vector = kernels != Kernels::portable;
    engine.useKernels(kernels == Kernels::avx512 ? modeBankAvx512
                      : vector                   ? modeBankAvx2
                                                 : modeBankPortable,
                      vector ? slotCoefficientsAvx2 : slotCoefficientsPortable);
}

std::vector<Kernels> kernelsToCheck()
{
    std::vector<Kernels> kernels{Kernels::portable};
    if (avx2Available())
        kernels.push_back(Kernels::avx2);
    if (avx512Available())
        kernels.push_back(Kernels::avx512);
    return kernels;
}

const char* kernelsName(Kernels k)
{
    return k == Kernels::avx512 ? " (AVX-512)" : k == Kernels::avx2 ? " (AVX2)" : " (portable)";
}

// ---------------------------------------------------------------------------
// Engine phrases: a table from the builder, a parameter snapshot and timed
// events, rendered in slices of at most 128 samples split at the events.

struct EngineEvent
{
    enum Kind
    {
        on,
        off,
        sustain,
        bend,
        param,
        table,
        panic
    };
    int at;
    Kind kind;
    double a = 0.0, b = 0.0;
};

ModeTable buildTable(int shape, float geo, float pos, float material, float exciter, float hard)
{
    static ShapeBuilder builder;
    ModeTableParameterValues raw;
    raw.shape = (float)shape;
    raw.geo = geo;
    raw.pos = pos;
    raw.material = material;
    raw.exciter = exciter;
    raw.hard = hard;
    ModeTable table;
    builder.build(makeModeTableInputs(raw), table);
    return table;
}

struct EnginePhrase
{
    const char* name;
    ModeTable table;
    ModeTable nextTable; // for a "table" event
    std::array<double, NUM_PARAMS> p; // in EngineParam order
    std::vector<EngineEvent> events;
    std::uint64_t portableHash, avx2Hash;
};

std::uint64_t renderEngine(const EnginePhrase& phrase, Kernels kernels)
{
    constexpr int length = 24000;
    auto engine = std::make_unique<Engine>();
    useKernels(*engine, kernels);
    for (int i = 0; i < NUM_PARAMS; ++i)
        engine->setParameter(i, phrase.p[(size_t)i]);
    engine->reset(48000.0);
    engine->setTable(phrase.table);

    SampleHash hash;
    double left[SLICE_MAX], right[SLICE_MAX];
    int pos = 0;
    auto renderTo = [&](int end)
    {
        while (pos < end)
        {
            const int n = std::min(SLICE_MAX, end - pos);
            engine->process(left, right, n);
            for (int i = 0; i < n; ++i)
            {
                hash.add(left[i]);
                hash.add(right[i]);
            }
            pos += n;
        }
    };
    for (const auto& e : phrase.events)
    {
        renderTo(e.at);
        switch (e.kind)
        {
        case EngineEvent::on:
            engine->noteOn((int)e.a, e.b);
            break;
        case EngineEvent::off:
            engine->noteOff((int)e.a, e.b);
            break;
        case EngineEvent::sustain:
            engine->sustain(e.a != 0.0);
            break;
        case EngineEvent::bend:
            engine->bend(e.a);
            break;
        case EngineEvent::param:
            engine->setParameter((int)e.a, e.b);
            break;
        case EngineEvent::table:
            engine->setTable(phrase.nextTable);
            break;
        case EngineEvent::panic:
            engine->panic();
            break;
        }
    }
    renderTo(length);
    EXPECT_GT(hash.peak, 0.01);
    return hash.value;
}

std::vector<EnginePhrase> enginePhrases()
{
    using E = EngineEvent;
    std::vector<EnginePhrase> phrases;

    // Snapshots in EngineParam order: material, decay, exciter, hard, inc,
    // iContact, iBuzz, iMount, iGlide, iCouple, iSymp, iSlice, mono, glide,
    // ring, vary.
    phrases.push_back({"n-sphere, mallet chord, every incidental, pedal and bend",
                       buildTable(0, 0.3f, 0.3f, 1, 0, 0.6f),
                       {},
                       {1, 0.5, 0, 0.6, 1, 0.5, 0.4, 0.7, 0.5, 0.4, 0.6, 0.5, 0, 0, 0, 0.3},
                       {{0, E::on, 60, 0.9},
                        {0, E::on, 64, 0.7},
                        {301, E::on, 67, 1},
                        {2000, E::sustain, 1},
                        {2500, E::off, 60, 0.5},
                        {2500, E::off, 64, 0.2},
                        {6000, E::bend, 1.5},
                        {9000, E::sustain, 0},
                        {12000, E::off, 67, 0.9},
                        {15000, E::on, 48, 0.5}},
                       0x0da61488ee9b4ba9ull,
                       0x18622e7dfa568a35ull});

    phrases.push_back({"Klein bottle, pluck, mono retrigger with glide",
                       buildTable(3, 0.6f, 0.7f, 5, 1, 0.3f),
                       {},
                       {5, 0.7, 1, 0.3, 0.8, 0.6, 0.2, 0.3, 0.6, 0.2, 0.3, 0.8, 1, 0.2, 0, 0.5},
                       {{0, E::on, 50, 0.9},
                        {3000, E::on, 57, 0.6},
                        {6000, E::on, 62, 0.8},
                        {9000, E::off, 62, 0.5},
                        {12000, E::off, 57, 0.5},
                        {16000, E::off, 50, 0.5}},
                       0x81ed738180fbbf8aull,
                       0x920c5eca9f4862c5ull});

    phrases.push_back({"Koch drum, bow, legato with ring-out, then a morph to the fractal string",
                       buildTable(5, 0.7f, 0.4f, 9, 2, 0.5f),
                       buildTable(7, 0.2f, 0.5f, 9, 2, 0.5f),
                       {9, 0.4, 2, 0.5, 0.7, 0.7, 0.3, 0.5, 0.3, 0.6, 0.2, 0.4, 2, 0.3, 1, 0.2},
                       {{0, E::on, 55, 0.8},
                        {4000, E::on, 62, 0.8},
                        {7000, E::table},
                        {9000, E::off, 62, 0.5},
                        {11000, E::param, EngineParam::material, 11},
                        {12000, E::off, 55, 0.5},
                        {14000, E::param, EngineParam::decay, 0.9}},
                       0x6defa57111c62787ull,
                       0x47b52ef7bf4e3c0dull});

    // Eighteen quick notes steal the quietest voices; then panic and a new note.
    EnginePhrase stealing{"hyperbolic surface, eighteen notes, stealing and panic",
                          buildTable(6, 0.5f, 0.2f, 3, 0, 0.8f),
                          {},
                          {3, 0.6, 0, 0.8, 1, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0, 0, 0, 0.6},
                          {},
                          0x7447d3eef3232ed6ull,
                          0x149359781cc9389eull};
    for (int i = 0; i < 18; ++i)
        stealing.events.push_back({500 * i, E::on, 40.0 + 3 * i, 0.3 + 0.035 * i});
    stealing.events.push_back({10000, E::off, 43, 0.5});
    stealing.events.push_back({12000, E::panic});
    stealing.events.push_back({12000, E::param, EngineParam::exciter, Exciter::pluck});
    stealing.events.push_back({13000, E::on, 72, 0.7});
    phrases.push_back(stealing);

    // Every event on a 128-sample boundary, so every slice is 128 samples long:
    // the time constants that are scaled by the slice's length take their
    // unscaled values here.
    phrases.push_back({"n-sphere, slices of 128: Glide, Sympathy chord, morph and material change",
                       buildTable(0, 0.5f, 0.35f, 2, 0, 1.0f),
                       buildTable(1, 0.3f, 0.35f, 2, 0, 1.0f),
                       {2, 0.5, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0.2},
                       {{0, E::on, 60, 1},
                        {1280, E::on, 48, 0.9},
                        {1280, E::on, 55, 0.9},
                        {1280, E::on, 64, 0.9},
                        {4096, E::table},
                        {8192, E::off, 60, 0.5},
                        {10240, E::param, 0, 6},
                        {12800, E::off, 48, 0.5},
                        {12800, E::off, 55, 0.5}},
                       0x4c31bbe75b835410ull,
                       0xac7a506f817ed1d5ull});
    return phrases;
}

// ---------------------------------------------------------------------------
// Processor phrases: parameters by id, MIDI at sample positions, blocks of a
// size that is no power of two, the worker driven on this thread.

struct ProcessorPhrase
{
    const char* name;
    std::vector<std::pair<const char*, double>> settings;
    std::vector<std::pair<int, juce::MidiMessage>> midi; // sample, message
    std::uint64_t portableHash, avx2Hash;
    int blockSize = 480; // host block; 480 cuts each into slices of 128, 128, 128 and 96
};

std::uint64_t renderProcessor(const ProcessorPhrase& phrase, Kernels kernels)
{
    constexpr int blocks = 100;
    const int blockSize = phrase.blockSize;
    QorProcessor p;
    QorProcessorTestAccess::stopWorker(p);
    p.workerClock = [] { return (juce::uint32)1000; };
    useKernels(QorProcessorTestAccess::engine(p), kernels);
    for (const auto& [id, value] : phrase.settings)
        p.setParameterById(id, value);

    // Rendered faster than real time: each block first does the worker's pending
    // work (the first builds the table, the room responses and the hall's
    // convolver; the block after a wheel movement builds the table it shapes),
    // and the convolution waits for its background partitions.
    p.setNonRealtime(true);
    p.prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);

    SampleHash hash;
    size_t next = 0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        for (; next < phrase.midi.size() && phrase.midi[next].first < (b + 1) * blockSize; ++next)
            midi.addEvent(phrase.midi[next].second, phrase.midi[next].first - b * blockSize);
        p.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            hash.add(buffer.getSample(0, i));
            hash.add(buffer.getSample(1, i));
        }
    }
    EXPECT_GT(hash.peak, 0.01);
    return hash.value;
}

std::vector<ProcessorPhrase> processorPhrases()
{
    using M = juce::MidiMessage;
    std::vector<ProcessorPhrase> phrases;

    phrases.push_back({"n-ball, pluck, guitar body, dry, wide and panned",
                       {{"shape", 1},
                        {"geo", 0.4},
                        {"exciter", 1},
                        {"material", 9},
                        {"body", 3},
                        {"bodyMix", 0.6},
                        {"mic2m", 0},
                        {"micAud", 0},
                        {"micAmb", 0},
                        {"width", 0.8},
                        {"pan", 0.3},
                        {"iContact", 0.5},
                        {"iBuzz", 0.4}},
                       {{0, M::noteOn(1, 48, (juce::uint8)100)},
                        {0, M::noteOn(1, 55, (juce::uint8)70)},
                        {1000, M::noteOn(2, 60, (juce::uint8)127)},
                        {9000, M::noteOff(1, 48, (juce::uint8)40)},
                        {12000, M::pitchWheel(1, 12000)},
                        {20000, M::controllerEvent(1, 1, 90)},
                        {30000, M::noteOff(1, 55)},
                        {36000, M::noteOn(1, 72, (juce::uint8)90)}},
                       0x6b0d643bbc92258bull,
                       0x6ba3cf740cb0bbd6ull});

    phrases.push_back({"flat torus, mallet, hall from every microphone, pedal, soundboard",
                       {{"shape", 2},
                        {"geo", 0.7},
                        {"exciter", 0},
                        {"material", 1},
                        {"body", 4},
                        {"mic2m", 0.6},
                        {"micAud", 0.5},
                        {"micAmb", 0.4},
                        {"hall", 0.3},
                        {"dark", 0.7},
                        {"iMount", 0.6},
                        {"iSymp", 0.7},
                        {"iGlide", 0.4},
                        {"vary", 0.4}},
                       {{0, M::noteOn(1, 60, (juce::uint8)110)},
                        {700, M::controllerEvent(1, 64, 127)},
                        {700, M::noteOn(1, 67, (juce::uint8)80)},
                        {5000, M::noteOff(1, 60)},
                        {5000, M::noteOff(1, 67)},
                        {14000, M::controllerEvent(1, 64, 0)},
                        {20000, M::controllerEvent(1, 1, 127)},
                        {26000, M::noteOn(1, 36, (juce::uint8)127)},
                        {40000, M::noteOff(1, 36)}},
                       0xbc4c32f616e97518ull,
                       0x23f7c4a8b098032dull});

    phrases.push_back({"Mobius strip, bow, legato with glide, Cave body and the hall",
                       {{"shape", 4},
                        {"geo", 0.2},
                        {"exciter", 2},
                        {"material", 5},
                        {"mono", 2},
                        {"glide", 0.4},
                        {"body", 6},
                        {"bodyMix", 0.4},
                        {"iCouple", 0.5},
                        {"iSlice", 0.6},
                        {"velCurve", 0.8}},
                       {{0, M::noteOn(1, 52, (juce::uint8)90)},
                        {8000, M::noteOn(1, 59, (juce::uint8)90)},
                        {16000, M::noteOn(1, 64, (juce::uint8)60)},
                        {24000, M::noteOff(1, 64)},
                        {30000, M::noteOff(1, 59)},
                        {38000, M::noteOff(1, 52)}},
                       0x7a5c5d30cc0fe6c8ull,
                       0x731c53f0f5c22464ull});

    // Blocks of 512 and events on 128-sample boundaries: every slice is 128
    // samples long. Default width and pan, no hall.
    phrases.push_back(
        {"n-sphere, loud eight-note chord, slices of 128, Glide and Sympathy, centred",
         {{"hard", 1}, {"mic2m", 0}, {"micAud", 0}, {"micAmb", 0}, {"iGlide", 0.8}, {"iSymp", 0.6}},
         {{0, M::noteOn(1, 48, (juce::uint8)127)},
          {0, M::noteOn(1, 52, (juce::uint8)127)},
          {0, M::noteOn(1, 55, (juce::uint8)127)},
          {0, M::noteOn(1, 59, (juce::uint8)127)},
          {0, M::noteOn(1, 60, (juce::uint8)127)},
          {0, M::noteOn(1, 64, (juce::uint8)127)},
          {0, M::noteOn(1, 67, (juce::uint8)127)},
          {0, M::noteOn(1, 71, (juce::uint8)127)},
          {12800, M::controllerEvent(1, 1, 100)},
          {20480, M::noteOff(1, 60)},
          {30720, M::noteOn(1, 72, (juce::uint8)127)}},
         0xfd82ded9d216e8e8ull,
         0xcf557c771a1ad074ull,
         512});
    return phrases;
}

using RenderHash = ProcessorFixture;
} // namespace

TEST_F(RenderHash, EnginePhrasesSoundAsPinned)
{
    for (const auto& phrase : enginePhrases())
        for (const Kernels k : kernelsToCheck())
        {
            SCOPED_TRACE(std::string(phrase.name) + kernelsName(k));
            const std::uint64_t expected = k == Kernels::portable ? phrase.portableHash : phrase.avx2Hash;
            EXPECT_EQ(hex(renderEngine(phrase, k)), hex(expected));
        }
}

TEST_F(RenderHash, ProcessorPhrasesSoundAsPinned)
{
    for (const auto& phrase : processorPhrases())
        for (const Kernels k : kernelsToCheck())
        {
            SCOPED_TRACE(std::string(phrase.name) + kernelsName(k));
            const std::uint64_t expected = k == Kernels::portable ? phrase.portableHash : phrase.avx2Hash;
            EXPECT_EQ(hex(renderProcessor(phrase, k)), hex(expected));
        }
}
