// Runs the browser helper with this program in the editor's place on its
// socket, and checks that the helper carries the editor's frames and the page's
// messages byte for byte: lone surrogates both ways, 1e21, 1e-320, control
// characters and a 1 MiB name arrive exactly as they were written. A frame
// that is not one JSON value is skipped without breaking the channel.
//
// Needs an X display (the tests run it under xvfb-run). Exit code 0 when all
// checks pass.

#include "FrameChannel.h"
#include "HelperProcess.h"
#include "ResourceProvider.h"
#include "X11TestSupport.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <iostream>
#include <utility>

namespace
{

// Served in place of ui.js. The page echoes every "fromPlugin" payload as a
// "toPlugin" event (so JSON.stringify writes it anew), then sends the same
// values built from its own literals, then what it found in the payload.
// Both texts must reach the editor exactly as JSON.stringify wrote them.
const char* probeScript = R"JS(
(function () {
  var backend = window.__JUCE__.backend;
  function own() {
    var name = 'Ab\ud83c\udf89\u00e9'.repeat(131072); // 1 MiB in UTF-8
    return { t: 'hostile', lone: 'a\ud83c', loneLow: '\udf89b', pair: '\ud83c\udf89',
             controls: '\u0000\u0001\u0007\b\t\n\u000b\f\r\u001f\u007f\u2028\u2029"\\/',
             big: 1e21, tiny: 1e-320, e20: 1e20, max: 1.7976931348623157e308, name: name };
  }
  backend.addEventListener('fromPlugin', function (m) {
    backend.emitEvent('toPlugin', m);
    if (m.t !== 'hostile') return;
    var o = own();
    backend.emitEvent('toPlugin', o);
    backend.emitEvent('toPlugin', { t: 'seen', checks: [
      m.lone.length === 2 && m.lone.charCodeAt(1) === 0xd83c,
      m.loneLow.length === 2 && m.loneLow.charCodeAt(0) === 0xdf89,
      m.pair === o.pair,
      m.controls === o.controls,
      m.big === 1e21, m.tiny === 1e-320, m.tiny > 0, m.e20 === 1e20, m.max === o.max,
      m.name === o.name, m.name.length === 655360
    ] });
  });
  backend.emitEvent('toPlugin', { t: 'ready' });
})();
)JS";

// The payload as JSON.stringify writes the probe's own object.
std::string hostilePayload()
{
    std::string name;
    for (int i = 0; i < 131072; ++i)
        name += "Ab\xf0\x9f\x8e\x89\xc3\xa9"; // 8 bytes, 5 UTF-16 units
    return R"({"t":"hostile","lone":"a\ud83c","loneLow":"\udf89b","pair":")"
           "\xf0\x9f\x8e\x89"
           R"(","controls":"\u0000\u0001\u0007\b\t\n\u000b\f\r\u001f)"
           "\x7f\xe2\x80\xa8\xe2\x80\xa9"
           R"(\"\\/","big":1e+21,"tiny":1e-320,"e20":100000000000000000000,)"
           R"("max":1.7976931348623157e+308,"name":")" +
           name + "\"}";
}

// The same values as the editor may write them: the page must read 1e21, 1e20
// and 1e308 as the numbers JSON.stringify then writes in its own form.
std::string hostileFromEditor()
{
    auto text = hostilePayload();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"1e+21", "1e21"},
                                   {"100000000000000000000", "1e20"},
                                   {"1.7976931348623157e+308", "1.7976931348623157E308"}})
        text.replace(text.find(from), from.size(), to);
    return text;
}

std::string eventFrame(const std::string& eventId, const std::string& payload)
{
    return R"({"type":"event","eventId":")" + eventId + R"(","payload":)" + payload + "}";
}

class FramesTest : private juce::Timer
{
public:
    FramesTest()
    {
        host.setSize(800, 600);
        host.addAndMakeVisible(embedding);
        embedding.setBounds(host.getLocalBounds());
        host.addToDesktop(0);
        host.setVisible(true);

        if (!helper.start(qor::HelperProcess::findHelper(QOR_WEBVIEW_HELPER_NAME),
                          embedding.getHostWindowID()))
        {
            check(false, "the helper starts");
            return;
        }
        juce::Component::SafePointer<juce::Component> alive(&host);
        channel = std::make_unique<qor::FrameChannel>(
            helper.releaseSocket(),
            [this, alive](juce::String text)
            {
                juce::MessageManager::callAsync(
                    [this, alive, text]
                    {
                        if (alive != nullptr)
                            onFrame(text.toStdString());
                    });
            },
            [this, alive]
            {
                juce::MessageManager::callAsync(
                    [this, alive]
                    {
                        if (alive != nullptr && isTimerRunning())
                        {
                            check(false, "the helper keeps its channel open");
                            finish();
                        }
                    });
            });
        send(R"({"type":"init","dataFolder":"","background":"#121315","nativeIntegration":true,)"
             R"("initialisationData":{"inDaw":[false]}})");
        send(R"({"type":"navigate","url":"juce://juce.backend/"})");
        startTimer(40000);
    }

    ~FramesTest() override
    {
        // As the view does: the helper's window leaves ours while it still
        // exists, then the closed socket tells the helper to end.
        embedding.removeClient();
        channel.reset();
        helper.stop();
    }

    int result = 1;

private:
    void send(const std::string& text)
    {
        channel->send(juce::String::fromUTF8(text.data(), (int)text.size()));
    }

    void check(bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok    " : "FAIL  ") << what << std::endl;
        failures += ok ? 0 : 1;
    }

    void onFrame(const std::string& text)
    {
        // The page sends the hostile values twice: its echo of the editor's
        // frame, then the same values from its own literals.
        if (text == eventFrame("toPlugin", hostilePayload()))
        {
            check(true, ++hostileFrames == 1 ? "the editor's frame reaches the page and returns unchanged"
                                             : "the page's message reaches the editor unchanged");
            return;
        }
        const auto frame = juce::JSON::parse(juce::String::fromUTF8(text.data(), (int)text.size()));
        const auto type = frame["type"].toString();
        if (type == "resource")
            answer(frame);
        else if (type == "event")
            onPageEvent(frame["payload"]);
        else if (type != "embedded")
            check(false, "an unexpected frame: " + juce::String(text.substr(0, 300)));
    }

    void answer(const juce::var& request)
    {
        const auto path = request["path"].toString();
        std::optional<qor::QorWebView::Resource> resource;
        if (path.upToFirstOccurrenceOf("?", false, false).endsWith("/ui.js"))
        {
            resource.emplace();
            resource->data.resize(std::strlen(probeScript));
            std::memcpy(resource->data.data(), probeScript, resource->data.size());
            resource->mimeType = "text/javascript";
        }
        else
            resource = qor::provideResource(path);

        auto* reply = new juce::DynamicObject();
        reply->setProperty("type", "resource");
        reply->setProperty("id", request["id"]);
        reply->setProperty("status", resource ? 200 : 404);
        if (resource)
        {
            reply->setProperty("mimeType", resource->mimeType);
            reply->setProperty("data", juce::Base64::toBase64(resource->data.data(), resource->data.size()));
        }
        send(juce::JSON::toString(juce::var(reply), true).toStdString());
    }

    void onPageEvent(const juce::var& payload)
    {
        const auto t = payload["t"].toString();
        if (t == "ready")
        {
            // JUCE writes BEL as \a, which is no JSON: the helper skips the frame.
            send(eventFrame("fromPlugin", R"({"t":"bad","text":"\a"})"));
            send(eventFrame("fromPlugin", hostileFromEditor()));
        }
        else if (t == "seen")
        {
            bool all = payload["checks"].size() == 11;
            for (const auto& c : *payload["checks"].getArray())
                all = all && static_cast<bool>(c);
            check(all, "the page reads every value as the editor wrote it: " +
                           juce::JSON::toString(payload["checks"], true));
            check(hostileFrames == 2, "both hostile frames arrived unchanged");
            finish();
        }
        else
            check(false,
                  "an unexpected page event: " + juce::JSON::toString(payload, true).substring(0, 300));
    }

    void timerCallback() override
    {
        check(false, "the test did not finish in time");
        finish();
    }

    void finish()
    {
        stopTimer();
        result = failures == 0 && hostileFrames == 2 ? 0 : 1;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::Component host;
    juce::XEmbedComponent embedding{true, false};
    qor::HelperProcess helper;
    std::unique_ptr<qor::FrameChannel> channel;
    int hostileFrames = 0;
    int failures = 0;
};

} // namespace

int main()
{
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    int result = 1;
    {
        FramesTest test;
        juce::MessageManager::getInstance()->runDispatchLoop();
        result = test.result;
    }
    return result;
}
