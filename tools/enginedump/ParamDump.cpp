// paramdump: prints the parameter table, the choice names and the object and
// material tables as one JSON object, so that the page's copies can be
// compared with them. Numbers with %.17g (floats widened to double).
//
// paramdump --texts reads lines "id value shape material" from standard input
// and prints a JSON array with the processor's value text of each (the value
// as a float; an unknown id gives null).
#include "ObjectCatalogue.h"
#include "ParameterTable.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace qor;

namespace
{
// JSON string literal; the names are plain ASCII without control characters.
std::string quoted(const char* s)
{
    std::string out = "\"";
    for (; *s != '\0'; ++s)
    {
        if (*s == '"' || *s == '\\')
            out += '\\';
        out += *s;
    }
    return out + "\"";
}

void printNames(const char* key, const juce::StringArray& names)
{
    std::printf("\"%s\":[", key);
    for (int i = 0; i < names.size(); ++i)
        std::printf(i == 0 ? "%s" : ",%s", quoted(names[i].toRawUTF8()).c_str());
    std::printf("]");
}
} // namespace

int printTexts()
{
    std::string id;
    double value = 0;
    int shape = 0, material = 0;
    std::printf("[");
    for (int n = 0; std::cin >> id >> value >> shape >> material; ++n)
    {
        const int index = findParameterIndex(id);
        std::printf(n == 0 ? "%s" : ",%s",
                    index < 0 ? "null"
                              : quoted(formatParameterValue(index, static_cast<float>(value), shape, material)
                                           .toRawUTF8())
                                    .c_str());
    }
    std::printf("]\n");
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--texts") == 0)
        return printTexts();

    std::printf("{\"params\":[");
    const auto& specs = getParameterSpecs();
    for (std::size_t i = 0; i < specs.size(); ++i)
    {
        const auto& s = specs[i];
        std::printf(i == 0 ? "{" : ",{");
        std::printf("\"id\":%s,\"min\":%.17g,\"max\":%.17g,\"def\":%.17g,", quoted(s.id).c_str(),
                    static_cast<double>(s.minimum), static_cast<double>(s.maximum),
                    static_cast<double>(s.defaultValue));
        printNames("choices", s.choices);
        std::printf("}");
    }
    std::printf("],\"shapes\":[");
    for (int i = 0; i < NUM_SHAPES; ++i)
    {
        const auto& s = SHAPES[i];
        std::printf("%s{\"id\":%s,\"name\":%s,\"pname\":%s,\"def\":%.17g,\"mod\":%.17g,\"steps\":%d,\"geoText\":[",
                    i == 0 ? "" : ",", quoted(s.id).c_str(), quoted(s.name).c_str(), quoted(s.pname).c_str(),
                    s.def, s.mod, s.steps);
        // Geometry texts at the floats nearest to 0, 0.1 .. 1.
        for (int k = 0; k <= 10; ++k)
            std::printf("%s%s", k == 0 ? "" : ",",
                        quoted(formatParameterValue(ParamIndex::geo, k / 10.0f, i, 0).toRawUTF8()).c_str());
        std::printf("]}");
    }
    std::printf("],\"materials\":[");
    for (int i = 0; i < NUM_MATERIALS; ++i)
    {
        const auto& m = MATERIALS[i];
        std::printf("%s{\"name\":%s,\"decay\":%.17g,\"hf\":%.17g,\"bright\":%.17g,\"grain\":%.17g}", i == 0 ? "" : ",",
                    quoted(m.name).c_str(), m.decay, m.hf, m.bright, m.grain);
    }
    std::printf("]}\n");
    return 0;
}
