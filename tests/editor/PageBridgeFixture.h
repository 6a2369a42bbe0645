#pragma once

#include "PageBridge.h"
#include "QorProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace qor
{

// Stand-ins for the system services: each records what the bridge asked.
struct RecordingDialogs : FileDialogs
{
    void open(const FileDialogRequest& request, ResultCallback done) override
    {
        requests.push_back(request);
        callbacks.push_back(std::move(done));
    }
    std::vector<FileDialogRequest> requests;
    std::vector<ResultCallback> callbacks;
};

struct RecordingClipboard : Clipboard
{
    void copyText(const juce::String& text) override { texts.add(text); }
    juce::StringArray texts;
};

struct RecordingLauncher : FileLauncher
{
    void open(const juce::File& file, Failed whenFailed) override
    {
        opened.add(file);
        failed.push_back(std::move(whenFailed));
    }
    juce::Array<juce::File> opened;
    std::vector<Failed> failed;
};

// A processor with its own per-user folders (HOME and the XDG folders point
// into a fresh temporary folder) and a bridge whose messages are collected.
class PageBridgeFixture : public ::testing::Test
{
protected:
    PageBridgeFixture()
    {
        home = juce::File::createTempFile("qor-bridge-home");
        home.createDirectory();
        for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        {
            const char* value = std::getenv(name);
            saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_CONFIG_HOME");
        processor = std::make_unique<QorProcessor>();
        bridge = makeBridge();
    }

    ~PageBridgeFixture() override
    {
        bridge.reset();
        processor.reset();
        for (const auto& s : saved)
        {
            if (s.present)
                setenv(s.name, s.value.toRawUTF8(), 1);
            else
                unsetenv(s.name);
        }
        home.deleteRecursively();
    }

    std::unique_ptr<PageBridge> makeBridge(PageBridge::ManualSource manual = &ManualFile::embedded)
    {
        return std::make_unique<PageBridge>(
            *processor, [this](const juce::var& m) { sent.push_back(m); }, dialogs, clipboard, launcher,
            std::move(manual));
    }

    void send(const juce::String& json) { bridge->onMessage(juce::JSON::parse(json)); }

    void handshake()
    {
        send(R"({"t": "ready"})");
        sent.clear();
    }

    // One timer step, a quiet tick's interval after the previous one, so
    // that every step sends its tick.
    void step(bool shown = true) { bridge->timerCallback(shown, clockMs += PageBridge::quietTickMs); }

    // The "t" of every message sent so far, in order; clears them.
    std::vector<juce::String> takeTypes()
    {
        std::vector<juce::String> types;
        for (const auto& m : sent)
            types.push_back(m["t"].toString());
        sent.clear();
        return types;
    }

    // Sets a parameter the way a host does (outside the page).
    void hostSets(const char* id, float value)
    {
        auto* parameter = processor->valueTreeState.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    float value(const char* id) const
    {
        return processor->rawParameterValues[(size_t)findParameterIndex(id)]->load();
    }

    struct SavedVariable
    {
        const char* name;
        bool present;
        juce::String value;
    };

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::vector<SavedVariable> saved;
    RecordingDialogs dialogs;
    RecordingClipboard clipboard;
    RecordingLauncher launcher;
    std::vector<juce::var> sent;
    juce::uint32 clockMs = 0;
    std::unique_ptr<QorProcessor> processor;
    std::unique_ptr<PageBridge> bridge;
};

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// An object message built directly, for values JSON cannot carry (NaN, infinity).
inline juce::var message(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, v] : properties)
        object->setProperty(name, v);
    return juce::var(object);
}

} // namespace qor
