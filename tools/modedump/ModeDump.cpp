// modedump: builds mode tables from JSON lines and prints them, so that the
// page's builder can be compared with the engine's.
//
//   modedump < inputs.jsonl    one input object per line:
//       {"shape": 1, "geo": 0.4, "pos": 0.3, "tune": true, "imperf": 0.15,
//        "rho": 0.228, "bright": 0.2, "grain": 4}
//     (bright and grain may be left out: 0). Prints per line
//       {"ratio": [...], "strikeGain": [...], "leftGain": [...], "rightGain": [...],
//        "pitch": x, "strange": y}
//     floats with %.9g and doubles with %.17g, both enough to round-trip.
//   modedump --tables          prints the random tables, the pair lists and the
//     prepared stored sets as one JSON object (doubles with %.17g).
//
// A malformed line stops the run with a message on stderr and exit status 1.
#include "FlatJson.h"
#include "ShapeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

using namespace qor;

namespace
{
// Prints "name":[...] with %.9g, enough for a float to read back as the same float; the caller
// writes the commas between fields.
void printFloats(const char* name, const float* v, int n)
{
    std::printf("\"%s\":[", name);
    for (int i = 0; i < n; ++i)
        std::printf(i == 0 ? "%.9g" : ",%.9g", static_cast<double>(v[i]));
    std::printf("]");
}

// Same as printFloats for doubles, with %.17g so that each double reads back unchanged; n is a
// vector's size or M.
void printDoubles(const char* name, const double* v, std::size_t n)
{
    std::printf("\"%s\":[", name);
    for (std::size_t i = 0; i < n; ++i)
        std::printf(i == 0 ? "%.17g" : ",%.17g", v[i]);
    std::printf("]");
}

// Prints L index pairs, each as a two-element array [a,b].
void printPairs(const char* name, const IndexPair* p)
{
    std::printf("\"%s\":[", name);
    for (int i = 0; i < L; ++i)
        std::printf(i == 0 ? "[%d,%d]" : ",[%d,%d]", p[i].a, p[i].b);
    std::printf("]");
}

// One stored set as an object of its four vectors under short keys: eigenvalues as lam, strike
// shape as s, pickups as l and r.
void printSet(const ModeSet& set)
{
    std::printf("{");
    printDoubles("lam", set.eigenvalues.data(), set.eigenvalues.size());
    std::printf(",");
    printDoubles("s", set.strikeShape.data(), set.strikeShape.size());
    std::printf(",");
    printDoubles("l", set.leftPickup.data(), set.leftPickup.size());
    std::printf(",");
    printDoubles("r", set.rightPickup.data(), set.rightPickup.size());
    std::printf("}");
}

// Only reads the builder's public tables, so --tables prints what the ShapeBuilder holds after
// construction, without building a mode table.
void printTables(const ShapeBuilder& b)
{
    std::printf("{");
    printDoubles("ra", b.ra, M);
    std::printf(",");
    printDoubles("rc", b.rc, M);
    std::printf(",");
    printDoubles("rc2", b.rc2, M);
    std::printf(",");
    printDoubles("det", b.det, M);
    std::printf(",");
    printDoubles("gdet", b.gdet, M);
    std::printf(",");
    printPairs("TPAIRS", b.TPAIRS);
    std::printf(",");
    printPairs("MPAIRS", b.MPAIRS);
    std::printf(",\"koch\":[");
    for (int k = 0; k < NUM_KOCH_SETS; ++k)
    {
        if (k > 0)
            std::printf(",");
        printSet(b.koch[k]);
    }
    std::printf("],\"bolza\":");
    printSet(b.bolza);
    std::printf(",\"cantor\":[");
    for (int i = 0; i < NUM_CANTOR_SETS; ++i)
    {
        if (i > 0)
            std::printf(",");
        printSet(b.cantor[i]);
    }
    std::printf("]}\n");
}

bool readInputs(const std::map<std::string, FlatJsonValue>& o, ModeTableInputs& in, std::string& error)
{
    // Unknown keys are checked before anything is read, so a misspelled optional field such as
    // "brigth" fails instead of quietly giving 0.
    static const char* const known[] = {"shape", "geo", "pos", "tune", "imperf", "rho", "bright", "grain"};
    for (const auto& [key, value] : o)
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return key == k; }) ==
            std::end(known))
        {
            error = "unknown field \"" + key + "\"";
            return false;
        }

    // Required and missing sets the error and fails; optional and missing gives 0 and succeeds
    // without touching error. A boolean where a number is needed fails.
    auto number = [&](const char* key, bool required, double& out)
    {
        const auto it = o.find(key);
        if (it == o.end())
        {
            if (required)
                error = std::string("missing \"") + key + "\"";
            out = 0.0;
            return !required;
        }
        if (it->second.isBool)
        {
            error = std::string("\"") + key + "\" must be a number";
            return false;
        }
        out = it->second.number;
        return true;
    };

    double shape = 0.0;
    if (!number("shape", true, shape))
        return false;
    // Whole numbers only, bounded so that the int cast stays in range: 3.0 becomes 3, while 2.5 or
    // 1e7 fail.
    if (shape != std::floor(shape) || std::fabs(shape) > 1e6)
    {
        error = "\"shape\" must be a whole number";
        return false;
    }
    in.shape = static_cast<int>(shape);

    const auto tune = o.find("tune");
    if (tune == o.end())
    {
        error = "missing \"tune\"";
        return false;
    }
    // tune takes either form: a boolean as given, or a number as true when non-zero, so 0 gives
    // false and 2 gives true.
    in.tune = tune->second.isBool ? tune->second.flag : tune->second.number != 0.0;

    // Stops at the first bad field, whose message is left in error; the fields after it are not
    // set.
    return number("geo", true, in.geometry) && number("pos", true, in.strikePosition) &&
           number("imperf", true, in.imperfection) && number("rho", true, in.strikeWidth) &&
           number("bright", false, in.brightness) && number("grain", false, in.grain);
}
} // namespace

int main(int argc, char** argv)
{
    // --tables must be the only argument; anything else prints the usage and exits with status 2.
    const bool tables = argc == 2 && std::strcmp(argv[1], "--tables") == 0;
    if (argc > 2 || (argc == 2 && !tables))
    {
        std::fprintf(stderr, "usage: modedump [--tables] < inputs.jsonl\n");
        return 2;
    }

    const auto builder = std::make_unique<ShapeBuilder>();
    if (tables)
    {
        printTables(*builder);
        return 0;
    }

    ModeTable table;
    std::string line, error;
    std::map<std::string, FlatJsonValue> object;
    for (int number = 1; std::getline(std::cin, line); ++number)
    {
        // Blank lines are skipped but still counted, so the reported line number matches the input
        // file.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        ModeTableInputs in;
        if (!parseFlatJson(line, object, error) || !readInputs(object, in, error))
        {
            // Flushes the lines already printed so that, on a shared terminal, they appear before
            // the error message.
            std::fflush(stdout);
            std::fprintf(stderr, "modedump: line %d: %s\n", number, error.c_str());
            return 1;
        }
        // The builder and the table are made once and reused for every line.
        builder->build(in, table);
        std::printf("{");
        printFloats("ratio", table.ratio, M);
        std::printf(",");
        printFloats("strikeGain", table.strikeGain, M);
        std::printf(",");
        printFloats("leftGain", table.leftGain, M);
        std::printf(",");
        printFloats("rightGain", table.rightGain, M);
        std::printf(",\"pitch\":%.17g,\"strange\":%.17g}\n", table.pitch, table.strange);
    }
    return 0;
}
