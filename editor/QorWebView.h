#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "HelperProcess.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qor
{

class FrameChannel;
class ForeignWindowErrorGuard;

// The browser view: a component that shows a web page drawn by the helper
// program (GTK and WebKit in their own process), embedded through XEmbed. The
// page's files come from a resource provider under getResourceProviderRoot();
// the page and this view exchange events through window.__JUCE__.backend.
//
// When the helper cannot be started (no display, no helper file, a failed
// spawn) or ends, the view paints its background colour and does nothing
// else. The view never waits for the helper except, briefly and bounded, when
// it is destroyed.
//
// While the view is not on the screen (hidden, in a minimised window, or in a
// window its host has unmapped) the page is hidden too: it sees
// document.hidden and draws nothing.
class QorWebView : public juce::Component, private juce::Timer
{
public:
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    using ResourceProvider = std::function<std::optional<Resource>(const juce::String&)>;
    using EventListener = std::function<void(juce::var)>;

    class Options
    {
    public:
        // Gives the page window.__JUCE__ with the backend object and the
        // initialisation data. Off by default.
        Options withNativeIntegrationEnabled(bool enabled = true) const;
        // Each datum reaches the page as an array of the values given under its name.
        Options withInitialisationData(const juce::String& name, const juce::var& value) const;
        // Answers every request under getResourceProviderRoot(); given the path
        // from the root's "/" on, with any query.
        Options withResourceProvider(ResourceProvider provider) const;
        // Called on the message thread with each payload the page emits under eventId.
        Options withEventListener(const juce::String& eventId, EventListener listener) const;
        // The browser's cache and storage; made private (mode 0700) when the view starts.
        Options withUserDataFolder(const juce::File& folder) const;
        Options withBackgroundColour(juce::Colour colour) const;

    private:
        friend class QorWebView;
        bool nativeIntegration = false;
        std::vector<std::pair<juce::String, juce::var>> initialisationData;
        ResourceProvider resourceProvider;
        std::map<juce::String, EventListener> eventListeners;
        juce::File userDataFolder;
        juce::Colour backgroundColour{juce::Colours::black};
    };

    explicit QorWebView(const Options& options);
    ~QorWebView() override;

    // The address under which the resource provider serves the page.
    static juce::String getResourceProviderRoot();

    // Loads an address; the helper refuses any outside the resource root.
    void goToURL(const juce::String& url);

    // Hands an object to the page's listeners of eventId, unless the view has
    // been hidden.
    void emitEventIfBrowserIsVisible(const juce::String& eventId, const juce::var& object);

    // The helper's process id while it runs, else -1.
    int getHelperProcessId() const;

    // False while the view is known not to be on the screen (checked a few
    // times a second).
    bool isOnScreen() const { return onScreen; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    class Embedding;

    void startHelper();
    void sendFrame(const juce::var& frame);
    void handleFrame(const juce::String& text);
    void answerResourceRequest(const juce::var& frame);
    void helperEnded();
    void stopHelper();
    // Checks whether the view is on the screen and tells the page when that changed.
    void timerCallback() override;

    const Options options;
    std::unique_ptr<Embedding> embedding;
    std::unique_ptr<ForeignWindowErrorGuard> clientWindowGuard;
    HelperProcess helper;
    std::unique_ptr<FrameChannel> channel;
    bool onScreen = true; // as the page was last told; the page starts shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QorWebView)
};

} // namespace qor
