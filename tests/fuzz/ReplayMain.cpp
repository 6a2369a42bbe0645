// Feeds every file of the given folders (or the given files) to the fuzz
// target once, in name order, so that a corpus runs as an ordinary test.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined by the targets that set something up once, as libFuzzer calls it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    juce::Array<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i]);
        if (path.isDirectory())
            inputs.addArray(path.findChildFiles(juce::File::findFiles, false));
        else
            inputs.add(path);
    }
    inputs.sort();
    if (inputs.isEmpty())
    {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    for (const auto& file : inputs)
    {
        juce::MemoryBlock data;
        if (!file.loadFileAsData(data))
        {
            std::fprintf(stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        LLVMFuzzerTestOneInput(static_cast<const uint8_t*>(data.getData()), data.getSize());
    }
    std::printf("%d inputs\n", inputs.size());
    return 0;
}
