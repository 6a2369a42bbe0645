// presetcheck --chords [program]: the chord against the sum of its notes for
// every factory program (or one), at its own Sympathy and with the fader at
// 0, 0.5 and 1.
// presetcheck --report [program [id=value ...]]: the sound report (pitch per
// octave, chord, phrase loudness, velocity range, peak) of every program, or
// of one with parameters changed after it; --pitch the same, pitch only.
// presetcheck --semitones program [id=value ...]: the pitch of one program on
// every semitone from C2 to C6, with the notes that miss their key counted.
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
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? juce::String(argv[1]) : juce::String();
    const int only = argc > 2 ? std::atoi(argv[2]) : -1;
    Overrides overrides;
    for (int a = 3; a < argc; ++a)
    {
        const juce::String arg(argv[a]);
        overrides.emplace_back(arg.upToFirstOccurrenceOf("=", false, false).toStdString(),
                               arg.fromFirstOccurrenceOf("=", false, false).getDoubleValue());
    }
    juce::File folder;
    if (mode.isNotEmpty() && !mode.startsWith("--"))
    {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
        folder.createDirectory();
    }

    QorProcessor names;
    names.stopThread(4000);
    const int count = names.getNumPrograms();

    if (mode == "--chords")
    {
        // The chord against the sum of its notes, at the program's own
        // Sympathy and with the fader at 0, 0.5 and 1.
        std::printf("| # | program | own | 0 | 0.5 | 1 |\n|---|---|---|---|---|---|\n");
        for (int i = 0; i < count; ++i)
        {
            if (only >= 0 && i != only)
                continue;
            std::printf("| %d | %s | %.1f", i, names.getProgramName(i).toRawUTF8(),
                        chordAgainstSum(i, overrides));
            for (double s : {0.0, 0.5, 1.0})
                std::printf(" | %.1f", chordAgainstSum(i, {{"iSymp", s}}));
            std::printf(" |\n");
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == "--report" || mode == "--pitch")
    {
        // The sound report: per octave C2..C6 the cents from the key of the
        // peak nearest it (+-60: none near the key) and that peak's share of
        // the power in dB; the chord against the sum of its notes; the level
        // phrase's gated loudness and peak; velocity 20 to 120 at middle C.
        // --pitch prints the pitch columns alone (fast, for trying designs).
        const bool full = mode == "--report";
        std::printf("| # | program | C2 | C3 | C4 | C5 | C6 |%s\n|---|---|---|---|---|---|---|%s\n",
                    full ? " chord dB | phrase LUFS | velocity dB | peak dBFS |" : "",
                    full ? "---|---|---|---|" : "");
        for (int i = 0; i < count; ++i)
        {
            if (only >= 0 && i != only)
                continue;
            const auto sound = full ? programSound(i, overrides) : programPitch(i, overrides);
            std::printf("| %d | %s", i, names.getProgramName(i).toRawUTF8());
            for (const auto& k : sound.pitch)
                std::printf(" | %+.1f (%.0f)%s", k.cents, k.shareDb, playsKey(k) ? "" : " !");
            if (full)
                std::printf(" | %+.1f | %.1f | %.1f | %.1f", sound.chord, sound.phrase.loudness,
                            sound.velocityRange, sound.phrase.peakDb);
            std::printf(" |\n");
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == "--semitones")
    {
        // Designs that pass at the octaves can lock on another mode between
        // them: every key of the range, one line each, then a summary.
        if (only < 0 || only >= count)
        {
            std::fprintf(stderr, "--semitones needs a program number\n");
            return 1;
        }
        static const char* const names12[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};
        ProgramRenderer close(only, closeMicOnly(overrides));
        int misses = 0;
        double worstCents = 0.0, lowestShare = 0.0;
        for (int note = octaveNote(0); note <= octaveNote(reportOctaves - 1); ++note)
        {
            const auto k = keyPitch(close, note);
            const bool plays = playsKey(k);
            misses += plays ? 0 : 1;
            worstCents = std::max(worstCents, std::abs(k.cents));
            lowestShare = note == octaveNote(0) ? k.shareDb : std::min(lowestShare, k.shareDb);
            std::printf("%s%d %+.1f (%.0f)%s\n", names12[note % 12], note / 12 - 1, k.cents, k.shareDb,
                        plays ? "" : " !");
        }
        std::printf("%d of %d miss the key; worst %.1f cents; lowest share %.0f dB\n", misses,
                    octaveNote(reportOctaves - 1) - octaveNote(0) + 1, worstCents, lowestShare);
        return 0;
    }
    const auto phrase = testPhrase();
    const double phraseSeconds = phrase.back().start + phrase.back().length + 2.5;
    const auto mf = mezzoForteNote();
    const int rate = (int) presetRenderRate;

    std::printf("| # | program | phrase peak dBFS | phrase LUFS | low / mid / high LUFS (loud) "
                "| mf peak dBFS | mf LUFS | mf strike LUFS | mf RMS dBFS |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < count; ++i)
    {
        if (only >= 0 && i != only)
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
        std::printf("| %d | %s | %.1f | %.1f | %.1f / %.1f / %.1f | %.1f | %.1f | %.1f | %.1f |\n", i,
                    names.getProgramName(i).toRawUTF8(), db(whole.peak), whole.loudness, registers[0],
                    registers[1], registers[2], db(one.peak), one.loudness, one.strikeLoudness, first.rmsDb);
        std::fflush(stdout);
        if (folder != juce::File())
        {
            const auto name = juce::String(i).paddedLeft('0', 2) + " " +
                              juce::File::createLegalFileName(names.getProgramName(i)) + ".wav";
            writeWav(folder.getChildFile(name), audio);
        }
    }
    return 0;
}
