/*
 * Builds the editor window around the browser view. The page bridge sends to the page through the
 * view's "fromPlugin" event, and it receives the page's "toPlugin" events through the view's
 * listener. A 33 ms timer drives the bridge and tells it whether the view is on the screen.
 */
#include "QorEditor.h"

#include "PrivateFolder.h"
#include "ResourceProvider.h"

namespace qor
{
namespace
{
const juce::Colour backgroundColour(0xff121315);
}

// processorRef is declared before webView, so it is already set when makeWebViewOptions reads
// wrapperType.
QorEditor::QorEditor(QorProcessor& processor)
    : juce::AudioProcessorEditor(processor), processorRef(processor), webView(makeWebViewOptions()),
      bridge(
          processor,
          [this](const juce::var& message) { webView.emitEventIfBrowserIsVisible("fromPlugin", message); },
          fileDialogs, clipboard, launcher)
{
    addAndMakeVisible(webView);
    // The root has an empty file name, which the resource provider answers with index.html.
    webView.goToURL(QorWebView::getResourceProviderRoot());
    setResizable(true, true);
    setResizeLimits(980, 640, 2800, 1900);
    setSize(1360, 880);
    // About 30 bridge updates a second.
    startTimer(33);
}

QorEditor::~QorEditor()
{
    // Stopped first, so no timer callback reaches the bridge while members are destroyed.
    stopTimer();
}

QorWebView::Options QorEditor::makeWebViewOptions()
{
    // The browser's data lives in a private per-user folder, not the shared
    // temporary one.
    return QorWebView::Options()
        .withUserDataFolder(getPrivateCacheFolder(webViewFolderName))
        .withBackgroundColour(backgroundColour)
        .withNativeIntegrationEnabled(true)
        .withInitialisationData("inDaw",
                                processorRef.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        .withResourceProvider(&provideResource)
        .withEventListener("toPlugin", [this](juce::var message) { bridge.onMessage(message); });
}

void QorEditor::paint(juce::Graphics& g)
{
    g.fillAll(backgroundColour);
}

void QorEditor::resized()
{
    webView.setBounds(0, 0, getWidth(), getHeight());
}

void QorEditor::timerCallback()
{
    // isOnScreen is the state the view last sent the page, checked every 100 ms.
    bridge.timerCallback(webView.isOnScreen());
}

} // namespace qor
