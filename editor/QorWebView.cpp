#include "QorWebView.h"

#include "UserFileParsing.h"

#include "FrameChannel.h"
#include "HostDisplay.h"
#include "JsonText.h"
#include "PrivateFolder.h"
#include "webview-helper/HelperProtocol.h"

namespace qor
{
namespace
{
// How often the view checks whether it is on the screen (ms): a window that
// comes back shows its page moving again within this time.
constexpr int visibilityCheckMs = 100;
} // namespace

// The XEmbed host window that the helper's GtkPlug joins. It paints the
// view's background until the page covers it.
class QorWebView::Embedding : public juce::XEmbedComponent
{
public:
    explicit Embedding(juce::Colour colour) : juce::XEmbedComponent(true, false), background(colour) {}

    void paint(juce::Graphics& g) override { g.fillAll(background); }

private:
    const juce::Colour background;
};

//==============================================================================
QorWebView::Options QorWebView::Options::withNativeIntegrationEnabled(bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegration = enabled;
    return copy;
}

QorWebView::Options QorWebView::Options::withInitialisationData(const juce::String& name,
                                                                const juce::var& value) const
{
    auto copy = *this;
    copy.initialisationData.emplace_back(name, value);
    return copy;
}

QorWebView::Options QorWebView::Options::withResourceProvider(ResourceProvider provider) const
{
    auto copy = *this;
    copy.resourceProvider = std::move(provider);
    return copy;
}

QorWebView::Options QorWebView::Options::withEventListener(const juce::String& eventId,
                                                           EventListener listener) const
{
    auto copy = *this;
    copy.eventListeners[eventId] = std::move(listener);
    return copy;
}

QorWebView::Options QorWebView::Options::withUserDataFolder(const juce::File& folder) const
{
    auto copy = *this;
    copy.userDataFolder = folder;
    return copy;
}

QorWebView::Options QorWebView::Options::withBackgroundColour(juce::Colour colour) const
{
    auto copy = *this;
    copy.backgroundColour = colour;
    return copy;
}

//==============================================================================
QorWebView::QorWebView(const Options& optionsToUse) : options(optionsToUse)
{
    setOpaque(true);
    startHelper();
    startTimer(visibilityCheckMs);
}

QorWebView::~QorWebView()
{
    stopTimer();
    stopHelper();
}

void QorWebView::stopHelper()
{
    // The helper's window leaves ours first, while it still exists; closing
    // the socket then tells the helper to leave. Calls on a window that has
    // already gone (a helper that crashed) raise X errors, which the guard
    // keeps from the host's error handler.
    if (embedding != nullptr)
        embedding->removeClient();
    channel.reset();
    embedding.reset();
    clientWindowGuard.reset();
    helper.stop();
}

juce::String QorWebView::getResourceProviderRoot()
{
    return "juce://juce.backend/";
}

void QorWebView::startHelper()
{
    const auto program = HelperProcess::findHelper(QOR_WEBVIEW_HELPER_NAME);
    if (program == juce::File() || !hasX11Display())
        return;

    embedding = std::make_unique<Embedding>(options.backgroundColour);
    if (!helper.start(program, embedding->getHostWindowID()))
    {
        embedding.reset();
        return;
    }
    addAndMakeVisible(*embedding);

    // Frames arrive on the channel's thread; each is handed to the message
    // thread, where a view destroyed in the meantime receives nothing.
    juce::Component::SafePointer<QorWebView> safeThis(this);
    channel = std::make_unique<FrameChannel>(
        helper.releaseSocket(),
        [safeThis](juce::String text)
        {
            juce::MessageManager::callAsync(
                [safeThis, text]
                {
                    if (auto* view = safeThis.getComponent())
                        view->handleFrame(text);
                });
        },
        [safeThis]
        {
            juce::MessageManager::callAsync(
                [safeThis]
                {
                    if (auto* view = safeThis.getComponent())
                        view->helperEnded();
                });
        });

    juce::String dataFolder;
    if (options.userDataFolder != juce::File())
    {
        options.userDataFolder.getParentDirectory().createDirectory();
        if (makePrivateFolder(options.userDataFolder))
            dataFolder = options.userDataFolder.getFullPathName();
    }

    auto* data = new juce::DynamicObject();
    for (const auto& [name, value] : options.initialisationData)
    {
        if (!data->hasProperty(name))
            data->setProperty(name, juce::Array<juce::var>());
        data->getProperty(name).getArray()->add(value);
    }

    auto* init = new juce::DynamicObject();
    init->setProperty("type", "init");
    init->setProperty("dataFolder", dataFolder);
    init->setProperty("background", "#" + options.backgroundColour.toDisplayString(false));
    init->setProperty("nativeIntegration", options.nativeIntegration);
    init->setProperty("initialisationData", juce::var(data));
    sendFrame(juce::var(init));
}

void QorWebView::sendFrame(const juce::var& frame)
{
    if (channel != nullptr)
        channel->send(toJsonText(frame, true));
}

void QorWebView::goToURL(const juce::String& url)
{
    auto* frame = new juce::DynamicObject();
    frame->setProperty("type", "navigate");
    frame->setProperty("url", url);
    sendFrame(juce::var(frame));
}

void QorWebView::emitEventIfBrowserIsVisible(const juce::String& eventId, const juce::var& object)
{
    if (!isVisible() || !options.nativeIntegration)
        return;

    auto* frame = new juce::DynamicObject();
    frame->setProperty("type", "event");
    frame->setProperty("eventId", eventId);
    frame->setProperty("payload", object);
    sendFrame(juce::var(frame));
}

int QorWebView::getHelperProcessId() const
{
    return channel != nullptr ? static_cast<int>(helper.getProcessId()) : -1;
}

void QorWebView::handleFrame(const juce::String& text)
{
    // Page messages come from script; JUCE's JSON parser recurses per level.
    if (!jsonNestingWithin(text, QOR_FRAME_MAX_DEPTH))
        return;
    const auto frame = parseJsonText(text);
    const auto type = frame["type"].toString();

    if (type == "resource")
        answerResourceRequest(frame);
    else if (type == "embedded" && clientWindowGuard == nullptr &&
             (frame["window"].isInt() || frame["window"].isInt64()))
    {
        const auto window = static_cast<juce::int64>(frame["window"]);
        if (window > 0)
            clientWindowGuard = std::make_unique<ForeignWindowErrorGuard>(static_cast<unsigned long>(window));
    }
    else if (type == "event" && options.nativeIntegration)
    {
        const auto listener = options.eventListeners.find(frame["eventId"].toString());
        if (listener != options.eventListeners.end() && listener->second)
            listener->second(frame["payload"]);
    }
}

void QorWebView::answerResourceRequest(const juce::var& request)
{
    std::optional<Resource> resource;
    if (options.resourceProvider && request["path"].isString())
        resource = options.resourceProvider(request["path"].toString());

    if (!resource.has_value())
    {
        auto* reply = new juce::DynamicObject();
        reply->setProperty("type", "resource");
        reply->setProperty("id", request["id"]);
        reply->setProperty("status", 404);
        sendFrame(juce::var(reply));
        return;
    }

    // The reply written as text, as the JSON writer would write it: the page
    // waits for each script, and the writer took about 30 ms for the largest
    // one, whose base64 text holds nothing to escape.
    juce::MemoryOutputStream reply(resource->data.size() / 3 * 4 + 256);
    reply << "{\"type\":\"resource\",\"id\":" << toJsonText(request["id"], true)
          << ",\"status\":200,\"mimeType\":" << toJsonText(resource->mimeType, true) << ",\"data\":\"";
    juce::Base64::convertToBase64(reply, resource->data.data(), resource->data.size());
    reply << "\"}";
    if (channel != nullptr)
        channel->sendUtf8(std::string_view(static_cast<const char*>(reply.getData()), reply.getDataSize()));
}

void QorWebView::helperEnded()
{
    // The helper's window is gone with it: show the background only.
    stopHelper();
    repaint();
}

void QorWebView::timerCallback()
{
    // JUCE knows the components' visibility and a minimised top-level window;
    // only the X server knows whether a host has unmapped a window above ours.
    const bool shown =
        isShowing() && (embedding == nullptr || isWindowViewable(embedding->getHostWindowID()));
    if (shown == onScreen)
        return;
    onScreen = shown;

    auto* frame = new juce::DynamicObject();
    frame->setProperty("type", "visibility");
    frame->setProperty("visible", shown);
    sendFrame(juce::var(frame));
}

void QorWebView::paint(juce::Graphics& g)
{
    g.fillAll(options.backgroundColour);
}

void QorWebView::resized()
{
    if (embedding != nullptr)
        embedding->setBounds(getLocalBounds());
}

} // namespace qor
