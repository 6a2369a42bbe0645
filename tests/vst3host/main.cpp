// Runs the host tests against the bundle named on the command line, with JUCE's
// message manager on this thread and a private per-user folder.

#include "HostedPlugin.h"

#include <cstdlib>

juce::File& qor::host::bundlePath()
{
    static juce::File path;
    return path;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <bundle.vst3>\n", argv[0]);
        return 2;
    }
    qor::host::bundlePath() = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    const auto home = juce::File::createTempFile("qor-host-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
