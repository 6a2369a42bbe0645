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
//   window_cpu [SECONDS]      (20 unless given; needs an X display)
//
// Prints one table in percent of one core. Exits non-zero when the page never
// says "ready" or the helper or WebKit's processes are not found, so that the
// short run in the tests keeps the measurement itself working.

#include "ProcessCpu.h"
#include "QorEditor.h"
#include "X11TestSupport.h"

#include "PacedAudioThread.h"

#include <chrono>
#include <fstream>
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

    for (const auto& [phase, f] : rows)
        if (!f.helperFound || f.webKitByName.empty())
        {
            std::cerr << "phase " << phase << ": the helper or WebKit's processes were not found"
                      << std::endl;
            return 1;
        }
    return 0;
}

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (!(seconds >= 1.0))
    {
        std::cerr << "usage: window_cpu [SECONDS]   (at least 1)" << std::endl;
        return 2;
    }

    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    int result = 1;
    {
        qor::QorProcessor processor;
        qor::PacedAudioThread audio(processor);
        audio.startThread(juce::Thread::Priority::high);
        auto window = std::make_unique<qor::EditorWindow>(processor);

        std::thread phases(
            [&]
            {
                result = qor::run(processor, window, seconds);
                juce::MessageManager::callAsync([]
                                                { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            });
        juce::MessageManager::getInstance()->runDispatchLoop();
        phases.join();
        window = nullptr;
        audio.stopThread(4000);
    }
    return result;
}
