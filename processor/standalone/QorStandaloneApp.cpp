// The standalone program: JUCE's standalone window around the processor, with
// its settings file kept in the instrument's per-user folder. However it is
// asked to close (its close button, the window manager or a taskbar, Ctrl+C,
// SIGTERM at logout), it saves the processor's state and its settings first.

#include "WindowManagerAtoms.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>

namespace qor
{
namespace
{

volatile std::sig_atomic_t terminationRequested = 0;

void onTerminationSignal(int)
{
    terminationRequested = 1;
}

} // namespace

class QorStandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    static constexpr int signalPollMs = 100;

    QorStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        // Resolves to <user application data>/Quorlith Instruments One/, the
        // folder of the user presets and the MIDI-learn map.
        const auto appData = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
        options.folderName =
            appData.getChildFile(getApplicationName())
                .getRelativePathFrom(juce::File::getSpecialLocation(juce::File::userHomeDirectory));
        options.millisecondsBeforeSaving = 3000;
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);
        mainWindow->setVisible(true);

        // A session that ends sends SIGTERM: quit as the close button does.
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        startTimer(signalPollMs);
    }

    // Every way out passes here (JUCE's own Ctrl+C handling quits directly).
    void shutdown() override
    {
        stopTimer();
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        if (terminationRequested != 0)
            systemRequestedQuit();
    }

    // First: before JUCE looks the window manager's atoms up for the window.
    WindowManagerAtoms windowManagerAtoms;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

} // namespace qor

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new qor::QorStandaloneApp();
}
