#pragma once

#include "NativeFileDialogs.h"
#include "PageBridge.h"
#include "QorProcessor.h"
#include "QorWebView.h"
#include "XdgOpenLauncher.h"

namespace qor
{

// The instrument's editor: the browser view showing the embedded page, filling
// the whole window. The page bridge handles the page's messages and, on the
// editor's timer, sends the processor's state to the page.
class QorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr const char* webViewFolderName = "QuorlithInstrumentsOne.webview";

    explicit QorEditor(QorProcessor& processor);
    ~QorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // True once the page has said "ready".
    bool isPageReady() const { return bridge.isPageReady(); }

private:
    QorWebView::Options makeWebViewOptions();

    QorProcessor& processorRef;
    QorWebView webView;
    NativeFileDialogs fileDialogs;
    SystemClipboardText clipboard;
    XdgOpenLauncher launcher;
    PageBridge bridge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QorEditor)
};

} // namespace qor
