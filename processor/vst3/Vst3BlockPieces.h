#pragma once

// Included by the patched copy of JUCE's VST3 wrapper (see wrapper.patch),
// after the VST3 SDK and JUCE headers.

#include <algorithm>
#include <type_traits>
#include <vector>

namespace qor
{

// Cuts a VST3 process call whose block is longer than the largest the host
// announced in setupProcessing into pieces of at most that length. The VST3
// rules forbid such blocks, but hosts send them (offline renders, some
// bridges), and JUCE's wrapper maps every block into scratch buffers of the
// announced length. Each piece sees the host's buffers from its first sample
// on and the block's MIDI events that fall inside it, moved to its start.
//
// prepare runs where the wrapper prepares its scratch buffers (not on the audio
// thread); process allocates nothing.
class Vst3BlockPieces
{
public:
    // maxSamples: the announced largest block. The maps list the plug-in's
    // buses in and out, each with size() channels.
    template <typename BusMap> void prepare(int maxSamples, const BusMap& inputMap, const BusMap& outputMap)
    {
        pieceSamples = maxSamples;
        size_t channels = 0;
        for (const auto* map : {&inputMap, &outputMap})
            for (const auto& bus : *map)
                channels += bus.size();
        inputs.resize(inputMap.size());
        outputs.resize(outputMap.size());
        floatChannels.resize(channels);
        doubleChannels.resize(channels);
        wholeBlockMidi.ensureSize(2048);
    }

    bool fits(const Steinberg::Vst::ProcessData& data) const { return data.numSamples <= pieceSamples; }

    // Runs processPiece (a callable taking a Vst::ProcessData&) once per piece,
    // with `midi` (the wrapper's buffer of the block's events) holding each
    // piece's events. A block whose buses do not fit the prepared layout, or a
    // block when nothing was prepared, is not processed: its outputs are
    // cleared, as the wrapper does for a layout it cannot map.
    template <typename FloatType, typename ProcessPiece>
    void process(Steinberg::Vst::ProcessData& data, juce::MidiBuffer& midi, ProcessPiece&& processPiece)
    {
        auto& pointers = channelStorage<FloatType>();
        Steinberg::Vst::ProcessData piece = data;
        wholeBlockMidi.swapWith(midi);
        for (int start = 0; start < data.numSamples && pieceSamples > 0; start += pieceSamples)
        {
            size_t used = 0;
            if (!offsetBuses<FloatType>(data.inputs, data.numInputs, start, inputs, pointers, used) ||
                !offsetBuses<FloatType>(data.outputs, data.numOutputs, start, outputs, pointers, used))
                break;
            piece.numSamples = std::min(pieceSamples, data.numSamples - start);
            piece.inputs = data.numInputs > 0 ? inputs.data() : data.inputs;
            piece.outputs = data.numOutputs > 0 ? outputs.data() : data.outputs;
            midi.clear();
            midi.addEvents(wholeBlockMidi, start, piece.numSamples, -start);
            processPiece(piece);
            if (start + piece.numSamples == data.numSamples)
            {
                wholeBlockMidi.swapWith(midi);
                return;
            }
        }
        wholeBlockMidi.swapWith(midi);
        clearOutputs<FloatType>(data);
    }

private:
    template <typename FloatType> static FloatType**& channelsOf(Steinberg::Vst::AudioBusBuffers& bus)
    {
        static_assert(std::is_same_v<FloatType, float> || std::is_same_v<FloatType, double>);
        if constexpr (std::is_same_v<FloatType, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }

    template <typename FloatType> std::vector<FloatType*>& channelStorage()
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return floatChannels;
        else
            return doubleChannels;
    }

    // Copies `count` bus descriptions with their channels moved on by `start`
    // samples into `buses`, the channel pointers into pointers[used..].
    template <typename FloatType>
    static bool offsetBuses(const Steinberg::Vst::AudioBusBuffers* source, Steinberg::int32 count, int start,
                            std::vector<Steinberg::Vst::AudioBusBuffers>& buses,
                            std::vector<FloatType*>& pointers, size_t& used)
    {
        if (count <= 0)
            return true;
        if (source == nullptr || (size_t)count > buses.size())
            return false;
        for (size_t b = 0; b < (size_t)count; ++b)
        {
            auto& bus = buses[b];
            bus = source[b];
            FloatType** channels = channelsOf<FloatType>(bus);
            if (channels == nullptr || bus.numChannels <= 0)
                continue;
            if ((size_t)bus.numChannels > pointers.size() - used)
                return false;
            for (size_t c = 0; c < (size_t)bus.numChannels; ++c)
                pointers[used + c] = channels[c] != nullptr ? channels[c] + start : nullptr;
            channelsOf<FloatType>(bus) = pointers.data() + used;
            used += (size_t)bus.numChannels;
        }
        return true;
    }

    template <typename FloatType> static void clearOutputs(Steinberg::Vst::ProcessData& data)
    {
        if (data.outputs == nullptr)
            return;
        for (Steinberg::int32 b = 0; b < data.numOutputs; ++b)
        {
            FloatType** channels = channelsOf<FloatType>(data.outputs[b]);
            for (Steinberg::int32 c = 0; channels != nullptr && c < data.outputs[b].numChannels; ++c)
                if (channels[c] != nullptr)
                    std::fill(channels[c], channels[c] + data.numSamples, FloatType{});
        }
    }

    int pieceSamples = 0;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputs, outputs;
    std::vector<float*> floatChannels;
    std::vector<double*> doubleChannels;
    juce::MidiBuffer wholeBlockMidi;
};

} // namespace qor
