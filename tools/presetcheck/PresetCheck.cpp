// presetcheck --chords [program]: the chord against the sum of its notes for
// every factory program (or one), at its own Sympathy and with the fader at
// 0, 0.5 and 1.
// presetcheck --sympathy [program]: for every program whose Sympathy is above
// 0 (or one), how much a soft held note hears a loud one struck an octave and
// a fifth above: Sympathy 1 against 0, in the engine alone.
// presetcheck --report [program [id=value ...]]: the sound report (pitch per
// octave, chord, phrase loudness, velocity range, peak) of every program, or
// of one with parameters changed after it; --pitch the same, pitch only.
// presetcheck --bowed [program [id=value ...]]: every bowed program (or one)
// on every semitone from C2 to C6 at velocities 40, 80 and 120: the pitch per
// octave and the notes that miss their key.
// presetcheck --semitones program [velocity=N] [id=value ...]: the pitch of
// one program on every semitone from C2 to C6 (velocity 80 unless given),
// with the notes that miss their key counted.
// presetcheck --blocks [program [id=value ...]]: every program (or one) plays C2,
// C4 and C6, then a chord, at host blocks of 1, 32, 64, 128 and 1024 samples;
// the largest difference from the render in blocks of 512, in dB of its peak,
// without the hall and with it.
// presetcheck [folder] [program [id=value ...]]: renders every factory program
// (or one, with parameters changed after it for auditioning variants) with
// the real processor and prints a table of levels: for the test phrase (C2, C4
// and C6, each soft and loud) its peak, its loudest moment and the loudest
// moment of each register; for one mezzo-forte middle C its peak, loudness and
// RMS. With a folder, also writes the phrase of each program there as a
// 24-bit WAV file for listening.
#include "Loudness.h"
#include "PresetRender.h"
#include "QorProcessor.h"
#include "SoundReport.h"
#include "SympathyReport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace qor;

namespace
{
double db(double linear)
{
    return linear > 1e-10 ? 20.0 * std::log10(linear) : -200.0;
}

void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(new juce::FileOutputStream(file));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), presetRenderRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return;
    }
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}
const char* const noteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Which programs a mode prints: every program or the one asked for.
struct Selection
{
    QorProcessor& names;
    int only; // -1: every program
    bool includes(int i) const { return only < 0 || i == only; }
    // The program's own value of a parameter (ParamIndex).
    double value(int i, int index)
    {
        names.setCurrentProgram(i);
        return names.rawParameterValues[(size_t)index]->load();
    }
};

void printChords(Selection& programs, const Overrides& overrides)
{
    // The chord against the sum of its notes, at the program's own Sympathy
    // and with the fader at 0, 0.5 and 1.
    std::printf("| # | program | own | 0 | 0.5 | 1 |\n|---|---|---|---|---|---|\n");
    for (int i = 0; i < programs.names.getNumPrograms(); ++i)
    {
        if (!programs.includes(i))
            continue;
        std::printf("| %d | %s | %.1f", i, programs.names.getProgramName(i).toRawUTF8(),
                    chordAgainstSum(i, overrides));
        for (double s : {0.0, 0.5, 1.0})
            std::printf(" | %.1f", chordAgainstSum(i, {{"iSymp", s}}));
        std::printf(" |\n");
        std::fflush(stdout);
    }
}

void printBlocks(Selection& programs, const Overrides& overrides)
{
    std::vector<RenderedNote> phrase;
    for (const int note : {36, 60, 84})
        phrase.push_back({note, 100, 0.25 * (double)phrase.size(), 0.2});
    for (const int note : {48, 55, 64, 71})
        phrase.push_back({note, 90, 0.75, 0.4});
    const double seconds = 1.5;
    const int sizes[] = {1, 32, 64, 128, 1024};

    std::printf("| # | program | dry: 1 | 32 | 64 | 128 | 1024 | hall: 1 | 32 | 64 | 128 | 1024 |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < programs.names.getNumPrograms(); ++i)
    {
        if (!programs.includes(i))
            continue;
        std::printf("| %d | %s", i, programs.names.getProgramName(i).toRawUTF8());
        for (const bool hall : {false, true})
        {
            Overrides settings = overrides;
            if (!hall)
                for (const char* id : {"mic2m", "micAud", "micAmb"})
                    settings.emplace_back(id, 0.0);
            ProgramRenderer renderer(i, settings);
            const auto reference = renderer.render(phrase, seconds);
            double peak = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                peak = std::max(peak, (double)reference.getMagnitude(ch, 0, reference.getNumSamples()));
            for (const int size : sizes)
            {
                const auto other = renderer.render(phrase, seconds, size);
                double difference = 0.0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < reference.getNumSamples(); ++s)
                        difference = std::max(difference, std::abs((double)other.getSample(ch, s) -
                                                                   reference.getSample(ch, s)));
                if (difference > 0.0)
                    std::printf(" | %.1f", db(difference / peak));
                else
                    std::printf(" | same");
            }
        }
        std::printf(" |\n");
        std::fflush(stdout);
    }
}

void printSympathy(Selection& programs, const Overrides& overrides)
{
    std::printf("| # | program | own Sympathy | octave dB | fifth dB | octave dB, soft | fifth dB, soft "
                "| closest pair, bandwidths, octave / fifth |\n|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < programs.names.getNumPrograms(); ++i)
    {
        const double own = programs.value(i, ParamIndex::iSymp);
        if (!programs.includes(i) || (programs.only < 0 && !(own > 0.0)))
            continue;
        const auto touched = sympathyHeard(i, sympathyTouchedVelocity, overrides);
        const auto soft = sympathyHeard(i, sympathySoftVelocity, overrides);
        std::printf("| %d | %s | %.2f | %+.1f | %+.1f | %+.1f | %+.1f | %.2g / %.2g |\n", i,
                    programs.names.getProgramName(i).toRawUTF8(), own, touched.octave.gainDb,
                    touched.fifth.gainDb, soft.octave.gainDb, soft.fifth.gainDb,
                    touched.octave.closestPairBandwidths, touched.fifth.closestPairBandwidths);
        std::fflush(stdout);
    }
}

void printPitchCell(const KeyPitch& k)
{
    std::printf(" | %+.1f (%.0f)%s", k.cents, k.shareDb, playsKey(k) ? "" : " !");
}

void printReport(Selection& programs, const Overrides& overrides, bool full)
{
    // The sound report: per octave C2..C6 the cents from the key of the
    // peak nearest it (+-60: none near the key) and that peak's share of
    // the power in dB; the chord against the sum of its notes; the level
    // phrase's gated loudness and peak; velocity 20 to 120 at middle C.
    // Without `full` the pitch columns alone (fast, for trying designs).
    std::printf("| # | program | C2 | C3 | C4 | C5 | C6 |%s\n|---|---|---|---|---|---|---|%s\n",
                full ? " chord dB | phrase LUFS | velocity dB | peak dBFS |" : "",
                full ? "---|---|---|---|" : "");
    for (int i = 0; i < programs.names.getNumPrograms(); ++i)
    {
        if (!programs.includes(i))
            continue;
        const auto sound = full ? programSound(i, overrides) : programPitch(i, overrides);
        std::printf("| %d | %s", i, programs.names.getProgramName(i).toRawUTF8());
        for (const auto& k : sound.pitch)
            printPitchCell(k);
        if (full)
            std::printf(" | %+.1f | %.1f | %.1f | %.1f", sound.chord, sound.phrase.loudness,
                        sound.velocityRange, sound.phrase.peakDb);
        std::printf(" |\n");
        std::fflush(stdout);
    }
}

void printBowed(Selection& programs, const Overrides& overrides)
{
    // Designs that pass at the octaves can lock on another mode between
    // them, and a bow speaks differently soft and hard: every key of the
    // range at each velocity.
    std::printf(
        "| # | program | velocity | C2 | C3 | C4 | C5 | C6 | misses of %d | worst cents | lowest share dB |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n",
        lastReportNote - firstReportNote + 1);
    for (int i = 0; i < programs.names.getNumPrograms(); ++i)
    {
        if (!programs.includes(i) || programs.value(i, ParamIndex::exciter) != Exciter::bow)
            continue;
        ProgramRenderer close(i, closeMicOnly(overrides));
        for (const int velocity : bowedVelocities)
        {
            const auto sweep = semitoneSweep(close, velocity);
            std::printf("| %d | %s | %d", i, programs.names.getProgramName(i).toRawUTF8(), velocity);
            for (int o = 0; o < reportOctaves; ++o)
                printPitchCell(sweep.pitch[octaveNote(o) - firstReportNote]);
            std::printf(" | %d | %.1f | %.0f |\n", sweep.misses, sweep.worstCents, sweep.lowestShareDb);
            std::fflush(stdout);
        }
    }
}

int printSemitones(Selection& programs, Overrides overrides)
{
    if (programs.only < 0 || programs.only >= programs.names.getNumPrograms())
    {
        std::fprintf(stderr, "--semitones needs a program number\n");
        return 1;
    }
    int velocity = keyPitchVelocity;
    for (auto it = overrides.begin(); it != overrides.end();)
        if (it->first == "velocity")
        {
            velocity = (int)it->second;
            it = overrides.erase(it);
        }
        else
            ++it;
    ProgramRenderer close(programs.only, closeMicOnly(overrides));
    const auto sweep = semitoneSweep(close, velocity);
    for (int note = firstReportNote; note <= lastReportNote; ++note)
    {
        const auto& k = sweep.pitch[note - firstReportNote];
        std::printf("%s%d %+.1f (%.0f)%s\n", noteNames[note % 12], note / 12 - 1, k.cents, k.shareDb,
                    playsKey(k) ? "" : " !");
    }
    std::printf("velocity %d: %d of %d miss the key; worst %.1f cents; lowest share %.0f dB\n", velocity,
                sweep.misses, lastReportNote - firstReportNote + 1, sweep.worstCents, sweep.lowestShareDb);
    return 0;
}

void printLevels(Selection& programs, const Overrides& overrides, const juce::File& folder)
{
    const auto phrase = testPhrase();
    const double phraseSeconds = phrase.back().start + phrase.back().length + 2.5;
    const auto mf = mezzoForteNote();
    const int rate = (int) presetRenderRate;

    std::printf("| # | program | phrase peak dBFS | phrase LUFS | low / mid / high LUFS (loud) "
                "| mf peak dBFS | mf LUFS | mf strike LUFS | mf RMS dBFS |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < programs.names.getNumPrograms(); ++i)
    {
        if (!programs.includes(i))
            continue;
        const auto audio = renderProgram(i, phrase, phraseSeconds, overrides);
        const auto whole = measureLevels(audio, 0, audio.getNumSamples());
        double registers[3];
        for (int r = 0; r < 3; ++r)
        {
            const auto& loud = phrase[(size_t) (2 * r + 1)];
            const int from = (int) (loud.start * rate);
            registers[r] = measureLevels(audio, from, from + (int) (1.2 * rate)).loudness;
        }
        const auto single = renderProgram(i, {mf}, 2.0, overrides);
        const auto one = measureLevels(single, 0, single.getNumSamples());
        const auto first = measureLevels(single, 0, rate);
        const auto name = programs.names.getProgramName(i);
        std::printf("| %d | %s | %.1f | %.1f | %.1f / %.1f / %.1f | %.1f | %.1f | %.1f | %.1f |\n", i,
                    name.toRawUTF8(), db(whole.peak), whole.loudness, registers[0], registers[1],
                    registers[2], db(one.peak), one.loudness, one.strikeLoudness, first.rmsDb);
        std::fflush(stdout);
        if (folder != juce::File())
            writeWav(folder.getChildFile(juce::String(i).paddedLeft('0', 2) + " " +
                                         juce::File::createLegalFileName(name) + ".wav"),
                     audio);
    }
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? juce::String(argv[1]) : juce::String();
    Overrides overrides;
    for (int a = 3; a < argc; ++a)
    {
        const juce::String arg(argv[a]);
        overrides.emplace_back(arg.upToFirstOccurrenceOf("=", false, false).toStdString(),
                               arg.fromFirstOccurrenceOf("=", false, false).getDoubleValue());
    }

    QorProcessor names;
    names.stopThread(4000);
    Selection programs{names, argc > 2 ? std::atoi(argv[2]) : -1};

    if (mode == "--chords")
        printChords(programs, overrides);
    else if (mode == "--blocks")
        printBlocks(programs, overrides);
    else if (mode == "--sympathy")
        printSympathy(programs, overrides);
    else if (mode == "--report" || mode == "--pitch")
        printReport(programs, overrides, mode == "--report");
    else if (mode == "--bowed")
        printBowed(programs, overrides);
    else if (mode == "--semitones")
        return printSemitones(programs, overrides);
    else
    {
        juce::File folder;
        if (mode.isNotEmpty() && !mode.startsWith("--"))
        {
            folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
            folder.createDirectory();
        }
        printLevels(programs, overrides, folder);
    }
    return 0;
}
