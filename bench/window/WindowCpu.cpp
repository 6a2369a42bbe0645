// What an open editor window costs: the processor and its editor in a window
// (as in the standalone program, with a paced thread in place of a sound
// card), and the processor time that the browser helper, WebKit's processes,
// this program and the X server use over a stretch of seconds in each of
// three phases:
//
//   idle        the page shown, nothing sounding
//   16 voices   sixteen notes struck again every second
//   hidden      the window unmapped, as a window manager does when it
//               minimises it and a host when it hides it without closing it
//
//   window_cpu [--floor] [SECONDS]      (20 unless given; needs an X display)
//
// --floor measures what WebKit itself costs here for the page's repaints, with
// no page of ours and no processor: a bare view whose one canvas takes a solid
// fill at a set size and rate, in three phases:
//
//   still       nothing drawn
//   object      240 x 234 px, 12.5 times a second: the silent object's repaints
//   pictures    727 x 248 px, 30 times a second: both pictures at the tick rate
//
// (the sizes are the repaint boxes of the pictures at the editor's opening size).
//
// Prints one table in percent of one core. Exits non-zero when the page never
// says "ready" or the helper or WebKit's processes are not found, so that the
// short run in the tests keeps the measurement itself working.

#include "ProcessCpu.h"
#include "QorEditor.h"
#include "QorWebView.h"
#include "X11TestSupport.h"

#include "PacedAudioThread.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iomanip>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace qor
{
namespace
{

constexpr int readyTimeoutSeconds = 90;
constexpr double settleSeconds = 2.0;
constexpr int firstNote = 36, noteStep = 3, voices = 16;
constexpr float velocity = 0.8f;

using Clock = std::chrono::steady_clock;

// Runs f on the message thread and returns what it returns.
template <typename F> auto onMessageThread(F f) -> decltype(f())
{
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    juce::MessageManager::callAsync([&task] { task(); });
    return result.get();
}

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The editor in a bare top-level window of its own size.
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow(QorProcessor& processor) : editor(processor)
    {
        addAndMakeVisible(editor);
        setSize(editor.getWidth(), editor.getHeight());
        addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        setTopLeftPosition(0, 0);
        setVisible(true);
    }

    void resized() override { editor.setBounds(getLocalBounds()); }

    QorEditor editor;
};

// The floor page: one canvas, filled with a colour that changes at each step,
// at the size and interval the last "floor" event gave (no fill for 0 ms).
const char* floorPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0;background:#121315">
<canvas id="c" width="0" height="0" style="position:absolute;left:602px;top:81px"></canvas>
<script>
(function () {
  var backend = window.__JUCE__.backend, c = document.getElementById("c"), g = c.getContext("2d");
  var timer = 0, k = 0;
  backend.addEventListener("floor", function (m) {
    clearInterval(timer);
    c.width = m.w;
    c.height = m.h;
    if (m.ms > 0)
      timer = setInterval(function () {
        k = (k + 1) % 64;
        g.fillStyle = "rgb(" + (20 + k) + ",30,40)";
        g.fillRect(0, 0, m.w, m.h);
      }, m.ms);
    backend.emitEvent("floorSet", {});
  });
  backend.emitEvent("floorSet", {});
})();
</script></body></html>
)HTML";

// A bare view of the editor's opening size that shows the floor page.
class FloorWindow : public juce::Component
{
public:
    FloorWindow()
    {
        const auto options = QorWebView::Options()
                                 .withNativeIntegrationEnabled()
                                 .withBackgroundColour(juce::Colour(0xff121315))
                                 .withResourceProvider(
                                     [](const juce::String&)
                                     {
                                         QorWebView::Resource page;
                                         page.data.resize(std::strlen(floorPage));
                                         std::memcpy(page.data.data(), floorPage, page.data.size());
                                         page.mimeType = "text/html";
                                         return std::optional(page);
                                     })
                                 .withEventListener("floorSet", [this](juce::var) { ++pageAnswers; });
        view = std::make_unique<QorWebView>(options);
        addAndMakeVisible(*view);
        setSize(1360, 880);
        addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        setTopLeftPosition(0, 0);
        setVisible(true);
        view->goToURL(QorWebView::getResourceProviderRoot());
    }

    void resized() override { view->setBounds(getLocalBounds()); }

    std::unique_ptr<QorWebView> view;
    std::atomic<int> pageAnswers{0};
};

struct Figures
{
    double helper = 0, webKit = 0, program = 0, audio = 0, xServer = 0; // % of one core
    std::map<std::string, double> webKitByName;
    bool helperFound = false;
};

// The processor time each group used over `seconds`, calling everySecond()
// once a second meanwhile.
Figures measure(double seconds, const std::function<void()>& everySecond)
{
    const std::string helperName = QOR_WEBVIEW_HELPER_NAME;
    const char* display = std::getenv("DISPLAY");
    const auto before = readProcesses();
    const double audioBefore = threadCpuSeconds(PacedAudioThread::threadName);
    const auto start = Clock::now();
    for (int s = 1; s < seconds; ++s)
    {
        sleepFor(1.0);
        if (everySecond)
            everySecond();
    }
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    const auto after = readProcesses();
    const double audioAfter = threadCpuSeconds(PacedAudioThread::threadName);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    const auto used = [&](int pid)
    {
        const auto a = after.find(pid);
        if (a == after.end())
            return 0.0;
        const auto b = before.find(pid);
        return 100.0 * (a->second.cpuSeconds - (b != before.end() ? b->second.cpuSeconds : 0.0)) / wall;
    };

    Figures f;
    f.program = used(::getpid());
    f.audio = 100.0 * (audioAfter - audioBefore) / wall;
    for (const int pid : descendantsOf(::getpid(), after))
    {
        if (after.at(pid).name != helperName)
            continue;
        f.helperFound = true;
        f.helper += used(pid);
        for (const int child : descendantsOf(pid, after))
        {
            const double share = used(child);
            f.webKit += share;
            f.webKitByName[after.at(child).name] += share;
        }
    }
    if (display != nullptr)
        if (const int x = findXServer(display, after); x > 0)
            f.xServer = used(x);
    return f;
}

void printTable(const std::vector<std::pair<std::string, Figures>>& rows, double seconds)
{
    std::cout << std::fixed << std::setprecision(1);
    std::cout << "% of one core over " << seconds << " s each\n";
    std::cout << std::left << std::setw(12) << "phase" << std::right << std::setw(8) << "helper"
              << std::setw(8) << "WebKit" << std::setw(16) << "helper+WebKit" << std::setw(9) << "program"
              << std::setw(14) << "audio thread" << std::setw(10) << "X server"
              << "\n";
    for (const auto& [phase, f] : rows)
    {
        std::cout << std::left << std::setw(12) << phase << std::right << std::setw(8) << f.helper
                  << std::setw(8) << f.webKit << std::setw(16) << f.helper + f.webKit << std::setw(9)
                  << f.program << std::setw(14) << f.audio << std::setw(10) << f.xServer << "\n";
    }
    std::cout << "WebKit's processes:";
    for (const auto& [phase, f] : rows)
    {
        std::cout << "\n  " << phase << ":";
        for (const auto& [name, share] : f.webKitByName)
            std::cout << " " << name << " " << share;
    }
    std::cout << std::endl;
}

// Whether each phase found the helper and WebKit's processes; says which did not.
bool allFound(const std::vector<std::pair<std::string, Figures>>& rows)
{
    for (const auto& [phase, f] : rows)
        if (!f.helperFound || f.webKitByName.empty())
        {
            std::cerr << "phase " << phase << ": the helper or WebKit's processes were not found"
                      << std::endl;
            return false;
        }
    return true;
}

// Runs phases() on a thread of its own while the message loop runs here, and
// returns its result once it has ended the loop.
int whileMessagesRun(const std::function<int()>& phases)
{
    int result = 1;
    std::thread thread(
        [&]
        {
            result = phases();
            juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    thread.join();
    return result;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The phases, on their own thread; the window is touched on the message thread.
int run(QorProcessor& processor, std::unique_ptr<EditorWindow>& window, double seconds)
{
    const auto waited = Clock::now();
    while (!onMessageThread([&] { return window->editor.isPageReady(); }))
    {
        if (Clock::now() - waited > std::chrono::seconds(readyTimeoutSeconds))
        {
            std::cerr << "the page did not say \"ready\" within " << readyTimeoutSeconds << " s" << std::endl;
            return 1;
        }
        sleepFor(0.1);
    }
    std::cout << "page ready after " << std::chrono::duration<double>(Clock::now() - waited).count()
              << " s; load average " << loadAverage() << std::endl;

    const auto strike = [&](float v)
    {
        onMessageThread(
            [&]
            {
                for (int i = 0; i < voices; ++i)
                    processor.pushUiEvent(firstNote + noteStep * i, v);
            });
    };

    std::vector<std::pair<std::string, Figures>> rows;
    sleepFor(settleSeconds);
    rows.emplace_back("idle", measure(seconds, {}));

    strike(velocity);
    sleepFor(1.0);
    rows.emplace_back("16 voices", measure(seconds, [&] { strike(velocity); }));
    strike(0.0f);

    onMessageThread([&] { window->setVisible(false); });
    sleepFor(settleSeconds);
    rows.emplace_back("hidden", measure(seconds, {}));

    std::cout << "load average after: " << loadAverage() << std::endl;
    printTable(rows, seconds);

    return allFound(rows) ? 0 : 1;
}

// The floor's phases, on their own thread like run's.
int runFloor(std::unique_ptr<FloorWindow>& window, double seconds)
{
    // Each "floor" event is answered once the page has taken it; each wait has
    // its own time limit, however long the phases before it ran.
    const auto waitForAnswers = [&](int count)
    {
        const auto waited = Clock::now();
        while (window->pageAnswers.load() < count)
        {
            if (Clock::now() - waited > std::chrono::seconds(readyTimeoutSeconds))
                return false;
            sleepFor(0.05);
        }
        return true;
    };
    if (!waitForAnswers(1))
    {
        std::cerr << "the floor page did not load within " << readyTimeoutSeconds << " s" << std::endl;
        return 1;
    }
    std::cout << "floor page ready; load average " << loadAverage() << std::endl;

    struct Phase
    {
        const char* name;
        int width, height, intervalMs;
    };
    const Phase phases[] = {{"still", 0, 0, 0}, {"object", 240, 234, 80}, {"pictures", 727, 248, 33}};
    std::vector<std::pair<std::string, Figures>> rows;
    int sent = 1;
    for (const auto& phase : phases)
    {
        juce::DynamicObject::Ptr m = new juce::DynamicObject();
        m->setProperty("w", phase.width);
        m->setProperty("h", phase.height);
        m->setProperty("ms", phase.intervalMs);
        onMessageThread([&] { window->view->emitEventIfBrowserIsVisible("floor", juce::var(m.get())); });
        if (!waitForAnswers(++sent))
        {
            std::cerr << "the floor page did not take phase " << phase.name << std::endl;
            return 1;
        }
        sleepFor(settleSeconds);
        rows.emplace_back(phase.name, measure(seconds, {}));
    }
    printTable(rows, seconds);
    return allFound(rows) ? 0 : 1;
}

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
    const int secondsArg = floor ? 2 : 1;
    const double seconds = argc > secondsArg ? std::atof(argv[secondsArg]) : 20.0;
    if (!(seconds >= 1.0) || argc > secondsArg + 1)
    {
        std::cerr << "usage: window_cpu [--floor] [SECONDS]   (at least 1)" << std::endl;
        return 2;
    }

    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (floor)
    {
        auto window = std::make_unique<qor::FloorWindow>();
        return qor::whileMessagesRun([&] { return qor::runFloor(window, seconds); });
    }

    qor::QorProcessor processor;
    qor::PacedAudioThread audio(processor);
    audio.startThread(juce::Thread::Priority::high);
    auto window = std::make_unique<qor::EditorWindow>(processor);
    const int result = qor::whileMessagesRun([&] { return qor::run(processor, window, seconds); });
    window = nullptr;
    audio.stopThread(4000);
    return result;
}
