// Runs the real browser helper in a window with a QorWebView.
//
//   webview_smoke                 checks the page shell, events both ways, the
//                                 page hidden with its window and the helper's
//                                 end; exit code 0 when all pass
//   webview_smoke --screenshot F [W H [UI]]
//                                 shows the page as served and writes a PNG
//                                 once the page says it is drawn; prints when
//                                 it said so and when the window's picture
//                                 first changed after that. UI, when given, is
//                                 served in place of ui.js and must send
//                                 {"t": "drawn"} (scripts/screenshot-page)
//
// Needs an X display (the tests run it under xvfb-run). Like a plug-in inside
// a host, this program leaves Xlib's default error handler in place, which
// ends the process on any X error: the view must raise none that reach it.

#include "QorWebView.h"
#include "ResourceProvider.h"
#include "X11TestSupport.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <sys/stat.h>

namespace
{

const juce::Colour background(0xff121315);
constexpr int viewWidth = 900, viewHeight = 640; // the checks' first view

// Served in place of ui.js, the page's last script: it reports what the page
// sees, checks the resource root and local storage from inside the page, and
// echoes every "fromPlugin" event back as "toPlugin" with the page's size.
const char* probeScript = R"JS(
(function () {
  var backend = window.__JUCE__.backend;
  backend.addEventListener('fromPlugin', function (m) {
    backend.emitEvent('toPlugin', { t: 'echo', payload: m, width: innerWidth, height: innerHeight });
  });
  var opened = window.open('https://example.invalid/');
  var settings = document.getElementById('settings');
  window.addEventListener('keydown', function (e) {
    backend.emitEvent('toPlugin', { t: 'key', key: e.key });
  });
  document.addEventListener('visibilitychange', function () {
    backend.emitEvent('toPlugin', { t: 'visibility', state: document.visibilityState });
  });
  var report = {
    t: 'report',
    title: document.title,
    inDaw: window.__JUCE__.initialisationData.inDaw,
    keys: !!document.getElementById('keys'),
    settingsRole: settings && settings.getAttribute('role'),
    bodyBackground: getComputedStyle(document.body).backgroundColor,
    windowOpenBlocked: opened === null
  };
  try {
    report.stored = localStorage.getItem('qor-smoke');
    localStorage.setItem('qor-smoke', 'kept');
  } catch (e) {
    report.stored = 'no storage: ' + e;
  }
  fetch('style.css').then(function (r) {
    report.styleStatus = r.status;
    report.styleType = r.headers.get('Content-Type');
    return fetch('/presets.json').then(function () { report.presetsJson = 'served'; },
                                       function () { report.presetsJson = 'refused'; });
  }, function () { report.styleStatus = -1; }).then(function () {
    location.href = 'https://example.invalid/';
    setTimeout(function () {
      report.stayedAt = location.href;
      backend.emitEvent('toPlugin', report);
    }, 300);
  });
})();
)JS";

bool isUiScript(const juce::String& path)
{
    return path.upToFirstOccurrenceOf("?", false, false).endsWith("/ui.js");
}

qor::QorWebView::Resource javascript(const void* data, size_t size)
{
    qor::QorWebView::Resource r;
    r.data.resize(size);
    std::memcpy(r.data.data(), data, size);
    r.mimeType = "text/javascript";
    return r;
}

std::optional<qor::QorWebView::Resource> probeProvider(const juce::String& path)
{
    if (isUiScript(path))
        return javascript(probeScript, std::strlen(probeScript));
    return qor::provideResource(path);
}

// The window: a bare desktop component that holds the view.
class TestWindow : public juce::Component
{
public:
    TestWindow(const qor::QorWebView::Options& options, int width, int height)
    {
        view = std::make_unique<qor::QorWebView>(options);
        addAndMakeVisible(*view);
        setSize(width, height);
        addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        setTopLeftPosition(0, 0);
        setVisible(true);
    }

    void resized() override
    {
        if (view != nullptr)
            view->setBounds(getLocalBounds());
    }

    std::unique_ptr<qor::QorWebView> view;
};

bool processIsGone(int pid)
{
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The checks, in order: the first view's page reports and echoes; the view is
// resized and the page follows; the window is hidden and shown again and the
// page with it; the view is destroyed and its helper is gone.
// A second view loads the page anew and finds what the first stored; its
// helper is killed and the view carries on with its background only.
class SmokeTest : private juce::Timer
{
public:
    SmokeTest()
        : dataFolder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getNonexistentChildFile("qor-webview-smoke", ""))
    {
        openView();
        startTimer(100);
    }

    ~SmokeTest() override { dataFolder.deleteRecursively(); }

    int result = 1;

private:
    enum class Stage
    {
        firstReport,
        echo,
        typing,
        resize,
        hidden,
        shownAgain,
        secondReport,
        helperKilled
    };

    void openView()
    {
        const auto options = qor::QorWebView::Options()
                                 .withNativeIntegrationEnabled()
                                 .withUserDataFolder(dataFolder)
                                 .withBackgroundColour(background)
                                 .withInitialisationData("inDaw", false)
                                 .withResourceProvider(probeProvider)
                                 .withEventListener("toPlugin", [this](juce::var m) { onPageEvent(m); });
        window = std::make_unique<TestWindow>(options, viewWidth, viewHeight);
        window->view->goToURL(qor::QorWebView::getResourceProviderRoot());
    }

    void check(bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok    " : "FAIL  ") << what << std::endl;
        failures += ok ? 0 : 1;
    }

    void checkReport(const juce::var& m)
    {
        std::cout << "page report: " << juce::JSON::toString(m, true) << std::endl;
        check(m["title"] == juce::var("Quorlith Instruments One"), "index.html is the page at the root");
        check(m["keys"], "the page shell has its elements");
        check(m["settingsRole"] == juce::var("dialog"), "the settings popover is a dialog");
        check(m["bodyBackground"] == juce::var("rgb(18, 19, 21)"), "style.css is applied");
        check(m["inDaw"].isArray() && m["inDaw"].size() == 1 && m["inDaw"][0].isBool() &&
                  !static_cast<bool>(m["inDaw"][0]),
              "initialisation data arrives as an array of values");
        check(static_cast<int>(m["styleStatus"]) == 200 && m["styleType"].toString().startsWith("text/css"),
              "a served file has status 200 and its MIME type");
        check(m["presetsJson"] == juce::var("refused"), "presets.json is not served");
        check(m["windowOpenBlocked"], "the page opens no new window");
        check(m["stayedAt"].toString().startsWith(qor::QorWebView::getResourceProviderRoot()),
              "navigation outside the resource root is refused");
        struct stat st = {};
        check(::stat(dataFolder.getFullPathName().toRawUTF8(), &st) == 0 && (st.st_mode & 0777) == 0700,
              "the browser's data folder is private");
    }

    void onPageEvent(const juce::var& m)
    {
        const auto t = m["t"].toString();
        const auto payload = m["payload"];

        if (t == "report" && stage == Stage::firstReport)
        {
            checkReport(m);
            stage = Stage::echo;
            window->view->emitEventIfBrowserIsVisible("fromPlugin", sent);
        }
        else if (t == "echo" && stage == Stage::echo)
        {
            check(juce::JSON::toString(payload, true) == juce::JSON::toString(sent, true),
                  "an event from the editor reaches the page intact");
            check(static_cast<int>(m["width"]) == viewWidth && static_cast<int>(m["height"]) == viewHeight,
                  "the page has the view's size from the start");
            stage = Stage::typing;
        }
        else if (t == "key" && stage == Stage::typing && (typed += m["key"].toString()) == chord)
        {
            check(true, "three keys struck at once after a click in the view all reach the page");
            stage = Stage::resize;
            window->setSize(700, 480);
        }
        else if (t == "echo" && stage == Stage::resize && static_cast<int>(m["width"]) == 700 &&
                 static_cast<int>(m["height"]) == 480)
        {
            check(true, "the page follows the view's size");
            stage = Stage::hidden;
            window->setVisible(false);
        }
        else if (t == "visibility" && stage == Stage::hidden)
        {
            check(m["state"] == juce::var("hidden"), "a hidden window hides the page");
            stage = Stage::shownAgain;
            window->setVisible(true);
        }
        else if (t == "visibility" && stage == Stage::shownAgain)
        {
            check(m["state"] == juce::var("visible"), "the page is shown again with its window");
            const int pid = window->view->getHelperProcessId();
            check(pid > 0, "the helper runs while the view exists");
            window = nullptr;
            check(processIsGone(pid), "destroying the view ends and reaps the helper");
            stage = Stage::secondReport;
            openView();
        }
        else if (t == "report" && stage == Stage::secondReport)
        {
            check(m["title"] == juce::var("Quorlith Instruments One"), "a new view loads the page anew");
            check(m["stored"] == juce::var("kept"), "the page's local storage outlives the view");
            killedPid = window->view->getHelperProcessId();
            ::kill(killedPid, SIGKILL);
            stage = Stage::helperKilled;
        }
    }

    void timerCallback() override
    {
        if (++ticks > 450) // 45 s for the whole test (two browser start-ups on a busy machine)
        {
            check(false,
                  "the test did not finish in time (at stage " + juce::String(static_cast<int>(stage)) + ")");
            finish();
        }
        else if (stage == Stage::typing && ticks % 5 == 0)
        {
            // Each try counts its own key-downs; the footer is inside the view.
            typed.clear();
            clickAndType(450, 600, chord);
        }
        else if (stage == Stage::resize)
            window->view->emitEventIfBrowserIsVisible("fromPlugin", juce::JSON::parse(R"({"t":"size"})"));
        else if (stage == Stage::helperKilled && window->view->getHelperProcessId() < 0)
        {
            check(processIsGone(killedPid), "a helper that dies is reaped");
            window->view->emitEventIfBrowserIsVisible("fromPlugin", sent);
            window->view->goToURL(qor::QorWebView::getResourceProviderRoot());
            window->repaint();
            check(true, "the view outlives its helper");
            finish();
        }
    }

    void finish()
    {
        window = nullptr;
        result = failures == 0 && stage == Stage::helperKilled ? 0 : 1;
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const juce::File dataFolder;
    // JUCE writes BEL as \a; a lone surrogate and 1e21 must survive both ways.
    const juce::var sent = juce::JSON::parse(
        R"({"t":"ping","n":42,"x":-0.125,"big":1e21,"list":[1,"two",null,true],)"
        R"("text":"quote \" backslash \\ </script> \u00e9\u2028 bell \u0007\u0001 half \ud83c"})");
    std::unique_ptr<TestWindow> window;
    Stage stage = Stage::firstReport;
    int ticks = 0;
    int killedPid = -1;
    int failures = 0;
    static constexpr const char* chord = "qwe";
    juce::String typed;
};

// Shows the page as the provider serves it and writes the window's picture
// once the page has said that it is drawn at the window's size ("drawn" from
// the UI script given, else the page's own "ready"), and the helper has had
// a moment to put that frame on the window. A page that never says so within
// a minute writes no picture.
class Screenshot : private juce::Timer
{
public:
    Screenshot(const juce::File& target, int width, int height, const juce::File& uiScript) : file(target)
    {
        juce::MemoryBlock ui;
        if (uiScript != juce::File())
            uiScript.loadFileAsData(ui);
        const juce::String signal = ui.isEmpty() ? "ready" : "drawn";

        const auto options = qor::QorWebView::Options()
                                 .withNativeIntegrationEnabled()
                                 .withBackgroundColour(background)
                                 .withInitialisationData("inDaw", false)
                                 .withResourceProvider(
                                     [ui](const juce::String& path)
                                     {
                                         if (!ui.isEmpty() && isUiScript(path))
                                             return std::optional(javascript(ui.getData(), ui.getSize()));
                                         return qor::provideResource(path);
                                     })
                                 .withEventListener("toPlugin",
                                                    [this, signal](juce::var m)
                                                    {
                                                        if (m["t"].toString() == signal && drawnAt == 0)
                                                            drawnAt = juce::Time::getMillisecondCounter();
                                                    });
        started = juce::Time::getMillisecondCounter();
        window = std::make_unique<TestWindow>(options, width, height);
        changes = std::make_unique<WindowChangeLog>(
            reinterpret_cast<unsigned long>(window->getPeer()->getNativeHandle()));
        window->view->goToURL(qor::QorWebView::getResourceProviderRoot());
        startTimer(100);
    }

    int result = 1;

private:
    static constexpr juce::uint32 presentMs = 500; // from the page's frame to the window's pixels
    static constexpr juce::uint32 giveUpMs = 60000;

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (drawnAt == 0 && now - started > giveUpMs)
        {
            std::cerr << "the page did not say it was drawn; no picture written" << std::endl;
            finish();
            return;
        }
        if (drawnAt == 0 || now - drawnAt < presentMs)
            return;

        const auto image = grabWindow(reinterpret_cast<unsigned long>(window->getPeer()->getNativeHandle()));
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat png;
        if (image.isValid() && out.openedOk() && png.writeImageToStream(image, out))
        {
            std::cout << "drawn " << drawnAt - started << " ms after the window was made" << std::endl;
            // The page's first picture after its signal: the controls, once the
            // signal is "ready" (bench/run_page_startup.sh reads this line).
            if (const auto shownAt = changes->firstChangeFrom(drawnAt); shownAt != 0)
                std::cout << "shown " << shownAt - started << " ms after the window was made" << std::endl;
            std::cout << "wrote " << file.getFullPathName() << std::endl;
            result = 0;
        }
        else
            std::cerr << "could not write " << file.getFullPathName() << std::endl;
        finish();
    }

    void finish()
    {
        stopTimer();
        changes = nullptr; // reads the window until it stops
        window = nullptr;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const juce::File file;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<WindowChangeLog> changes;
    juce::uint32 started = 0, drawnAt = 0;
};

} // namespace

int main(int argc, char** argv)
{
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    int result = 1;

    if (argc >= 3 && juce::String(argv[1]) == "--screenshot")
    {
        const int width = argc >= 5 ? juce::String(argv[3]).getIntValue() : 1360;
        const int height = argc >= 5 ? juce::String(argv[4]).getIntValue() : 880;
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto ui = argc >= 6 ? cwd.getChildFile(argv[5]) : juce::File();
        Screenshot shot(cwd.getChildFile(argv[2]), width, height, ui);
        juce::MessageManager::getInstance()->runDispatchLoop();
        result = shot.result;
    }
    else
    {
        SmokeTest test;
        juce::MessageManager::getInstance()->runDispatchLoop();
        result = test.result;
    }
    return result;
}
