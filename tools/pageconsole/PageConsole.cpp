// The processor and the page bridge behind standard input and output, one JSON
// object per line. In:
//   {"toPlugin": message}                      a message from the page
//   {"control": "cc", "controller": c, "value": v}  a MIDI controller (channel 1)
//   {"control": "param", "id": id, "value": x}  a parameter set as a host does
//   {"control": "get", "id": id}               answered with {"param": {id, value}}
//   {"control": "choose", "files": [paths]}    answers the open file dialog
//   {"control": "quit"}                        (so does the end of the input)
// Out: {"console": "ready"} once, then {"fromPlugin": message} for every
// message to the page and the service lines of ConsoleServices.
//
// An audio thread calls processBlock in real time (PacedAudioThread).

#include "ConsoleServices.h"
#include "JsonText.h"
#include "PacedAudioThread.h"
#include "PageBridge.h"
#include "QorProcessor.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace qor
{
namespace
{

void writeLine(const juce::var& object)
{
    const auto text = toJsonText(object, true) + "\n";
    std::fwrite(text.toRawUTF8(), 1, text.getNumBytesAsUTF8(), stdout);
    std::fflush(stdout);
}

juce::var wrap(const char* name, const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty(name, value);
    return juce::var(object);
}

int toMidiValue(const juce::var& v)
{
    const double d = v;
    return std::isfinite(d) ? (int)juce::jlimit(0.0, 127.0, d) : 0;
}

class PageConsole : private juce::Timer
{
public:
    PageConsole()
        : services(&writeLine), bridge(
                                    processor, [](const juce::var& m) { writeLine(wrap("fromPlugin", m)); },
                                    services, services, services),
          audio(processor)
    {
        audio.startThread(juce::Thread::Priority::high);
        startTimer(33);
        writeLine(wrap("console", "ready"));
    }

    ~PageConsole() override
    {
        stopTimer();
        audio.stopThread(4000);
    }

    void handleLine(const juce::String& text)
    {
        const auto frame = parseJsonText(text);
        if (frame.hasProperty("toPlugin"))
        {
            bridge.onMessage(frame["toPlugin"]);
            return;
        }

        const auto control = frame["control"].toString();
        if (control == "cc")
            audio.queueMidi(juce::MidiMessage::controllerEvent(1, toMidiValue(frame["controller"]),
                                                               toMidiValue(frame["value"])));
        else if (control == "param")
            setAsHost(frame["id"].toString(), (double)frame["value"]);
        else if (control == "get")
            reportParameter(frame["id"].toString());
        else if (control == "choose")
            choose(frame["files"]);
        else if (control == "quit")
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }

private:
    void timerCallback() override { bridge.timerCallback(); }

    void setAsHost(const juce::String& id, double value)
    {
        if (auto* parameter = processor.valueTreeState.getParameter(id);
            parameter != nullptr && std::isfinite(value))
            parameter->setValueNotifyingHost(parameter->convertTo0to1((float)value));
    }

    void reportParameter(const juce::String& id)
    {
        const int index = findParameterIndex(id);
        auto* result = new juce::DynamicObject();
        result->setProperty("id", id);
        result->setProperty("value", index >= 0
                                         ? juce::var(processor.rawParameterValues[(size_t)index]->load())
                                         : juce::var());
        writeLine(wrap("param", juce::var(result)));
    }

    void choose(const juce::var& paths)
    {
        juce::Array<juce::File> files;
        if (const auto* list = paths.getArray())
            for (const auto& path : *list)
                files.add(juce::File(path.toString()));
        services.choose(files);
    }

    QorProcessor processor;
    ConsoleServices services;
    PageBridge bridge;
    PacedAudioThread audio;
};

} // namespace
} // namespace qor

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto* messageManager = juce::MessageManager::getInstance();
    {
        qor::PageConsole console;

        // Lines are read on their own thread and handled on the message thread.
        std::thread reader(
            [&console]
            {
                std::string line;
                while (std::getline(std::cin, line))
                {
                    const auto text = juce::String::fromUTF8(line.data(), (int)line.size());
                    juce::MessageManager::callAsync([&console, text] { console.handleLine(text); });
                }
                juce::MessageManager::callAsync([]
                                                { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            });
        reader.detach();

        messageManager->runDispatchLoop();
    }
    std::fflush(stdout);
    // The reader may still be blocked on standard input: leave without waiting.
    std::_Exit(0);
}
