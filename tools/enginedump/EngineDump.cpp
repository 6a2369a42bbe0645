// enginedump: renders a phrase with the engine and prints the raw stereo
// output, so that the page's copy of the engine can be compared with it.
//
//   enginedump < phrase.txt
// The phrase is whitespace-separated text:
//   rate <fs>
//   p <16 values of the parameter snapshot>
//   table <strange> <256 ratios> <256 strike gains> <256 left gains> <256 right gains>
//   length <samples>
//   optionally slice <1..128>, the longest slice (128 when absent)
//   then events in time order, each "at <sample>" followed by one of
//     on <note> <velocity> | off <note> <release velocity> | sustain <0|1>
//     bend <semitones> | param <index> <value> | panic
//     table <strange> <4 x 256 values as above>   (a new table: the engine morphs)
// It resets the engine, takes the table, and renders in slices of at most 128
// samples (or the given length), splitting them at the events. The scalar mode bank and coefficient
// code run, not the vector ones. Prints one line "<left> <right>" per sample
// (%.17g), then "snapshot" and the display snapshot after the last slice
// (load 0, %.9g). Malformed input: a message on stderr and exit status 1.
#include "DisplaySnapshot.h"
#include "Engine.h"
#include "ModeBank.h"
#include "SlotCoefficients.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace qor;

namespace
{
bool fail(const std::string& what)
{
    std::fprintf(stderr, "enginedump: %s\n", what.c_str());
    return false;
}

bool expect(const char* word)
{
    std::string w;
    return (std::cin >> w && w == word) || fail(std::string("expected \"") + word + "\"");
}

template <typename T>
bool read(T& value, const char* what)
{
    return static_cast<bool>(std::cin >> value) || fail(std::string("cannot read ") + what);
}

bool readFloats(float* out, const char* what)
{
    for (int k = 0; k < M; ++k)
    {
        double v = 0.0;
        if (!read(v, what))
            return false;
        out[k] = static_cast<float>(v);
    }
    return true;
}

bool readTable(ModeTable& table)
{
    return read(table.strange, "strangeness") && readFloats(table.ratio, "ratio") &&
           readFloats(table.strikeGain, "strike gain") && readFloats(table.leftGain, "left gain") &&
           readFloats(table.rightGain, "right gain");
}

void render(Engine& engine, long& pos, long to, int longest)
{
    double left[SLICE_MAX], right[SLICE_MAX];
    while (pos < to)
    {
        const int n = static_cast<int>(std::min<long>(longest, to - pos));
        engine.process(left, right, n);
        for (int i = 0; i < n; ++i)
            std::printf("%.17g %.17g\n", left[i], right[i]);
        pos += n;
    }
}

bool run()
{
    const auto engine = std::make_unique<Engine>();
    engine->useKernels(modeBankPortable, slotCoefficientsPortable);

    double rate = 0.0;
    if (!expect("rate") || !read(rate, "rate") || !expect("p"))
        return false;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        double v = 0.0;
        if (!read(v, "parameter"))
            return false;
        engine->setParameter(i, v);
    }
    ModeTable table;
    if (!expect("table") || !readTable(table))
        return false;
    long length = 0;
    if (!expect("length") || !read(length, "length"))
        return false;

    engine->reset(rate);
    engine->setTable(table);

    long pos = 0;
    int longest = SLICE_MAX;
    std::string word;
    while (std::cin >> word)
    {
        if (word == "slice" && pos == 0)
        {
            if (!read(longest, "slice length") || longest < 1 || longest > SLICE_MAX)
                return fail("bad slice length");
            continue;
        }
        long at = 0;
        std::string kind;
        if (word != "at" || !read(at, "event time") || !read(kind, "event") || at < pos || at > length)
            return fail("bad event at sample " + std::to_string(pos));
        render(*engine, pos, at, longest);
        double a = 0.0, b = 0.0;
        if (kind == "on" && read(a, "note") && read(b, "velocity"))
            engine->noteOn(static_cast<int>(a), b);
        else if (kind == "off" && read(a, "note") && read(b, "release velocity"))
            engine->noteOff(static_cast<int>(a), b);
        else if (kind == "sustain" && read(a, "pedal"))
            engine->sustain(a != 0.0);
        else if (kind == "bend" && read(a, "semitones"))
            engine->bend(a);
        else if (kind == "param" && read(a, "index") && read(b, "value") && a >= 0 && a < NUM_PARAMS)
            engine->setParameter(static_cast<int>(a), b);
        else if (kind == "table" && readTable(table))
            engine->setTable(table);
        else if (kind == "panic")
            engine->panic();
        else
            return fail("bad event \"" + kind + "\"");
    }
    render(*engine, pos, length, longest);

    float snapshot[VIZ_SIZE];
    fillDisplaySnapshot(*engine, 0.0f, snapshot);
    std::printf("snapshot");
    for (const float v : snapshot)
        std::printf(" %.9g", static_cast<double>(v));
    std::printf("\n");
    return true;
}
} // namespace

int main()
{
    return run() ? 0 : 1;
}
