#pragma once

// Processor state blobs that once crashed or hung a host, shared by the
// processor's own tests and those of the hosted plug-in.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qor
{

// A state blob in the processor's format (JUCE's binary header: magic, then the
// length of the text with its terminating zero) around any bytes.
inline juce::MemoryBlock stateBlobOfBytes(const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int)text.size() + 1);
    out.write(text.data(), text.size());
    out.writeByte(0);
    return block;
}

struct HostileState
{
    const char* name;
    juce::MemoryBlock blob;
};

// Each is well under the size a restore accepts; each must be refused whole.
inline std::vector<HostileState> hostileStates()
{
    const std::string root = "<QuorlithOneState program=\"3\" presetName=\"";
    const std::string param = "\"><PARAM id=\"geo\" value=\"0.9\"/>";
    const std::string end = "</QuorlithOneState>";
    const auto named = [&](const std::string& name) { return stateBlobOfBytes(root + name + param + end); };
    const auto nested = [&](const std::string& before, const std::string& level, int count)
    {
        std::string text = root + "N" + param + before;
        for (int i = 0; i < count; ++i)
            text += level;
        return stateBlobOfBytes(text);
    };
    return {
        {"an overlong NUL in the preset name", named("\xc0\x80")},
        {"an overlong quote in the preset name", named("\xc0\xa2")},
        {"a surrogate in the preset name", named("\xed\xa0\x80")},
        {"a character above U+10FFFF in the preset name", named("\xf4\x90\x80\x80")},
        {"a character cut short at the end of the text", stateBlobOfBytes(root + "N" + param + "\xe2\x82")},
        {"a quote in a closing tag", nested("<x></x \">", "<a>", 50000)},
        {"a comment hiding closing tags", nested("", "<a><!--</a>-->", 50000)},
        {"CDATA hiding closing tags", nested("", "<a><![CDATA[</a>]]>", 40000)},
        {"a processing instruction hiding closing tags", nested("", "<a><?p</a>?>", 50000)},
        {"unknown entities swallowing closing tags", nested("", "<a>&x</a>;", 50000)},
        {"an unknown entity's markup", nested("&", "<a>", 50000)},
        {"a character reference ending the text", stateBlobOfBytes(root + "N" + param + "&#x")},
        {"an attribute given twice",
         stateBlobOfBytes(root + "N\"><PARAM id=\"material\" value=\"2.0\" id=\"micClose\" value=\"0.7\"/>" +
                          end)},
        {"a processing instruction before text", stateBlobOfBytes(root + "N" + param + " <?p?>x" + end)},
    };
}

} // namespace qor
