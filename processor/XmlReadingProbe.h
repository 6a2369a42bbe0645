#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// What JUCE 7.0.5's XML parser (juce::XmlDocument, used by parseXML and
// AudioProcessor::getXmlFromBinary) would do with a text, found without running
// it: the parser recurses once per element level with no limit, loops forever
// on some texts and steps past the end of others, so a host state is looked at
// first.
struct XmlReading
{
    // The parser would finish, inside the text, with no document type (whose
    // entities it expands recursively and without a cap).
    bool readable = false;
    // The deepest element level its recursion reaches (the root is 1); a
    // reading that stopped above the limit given reports limit + 1.
    int depth = 0;
};

// Reads `text` step by step as the parser does (comments, processing
// instructions, CDATA, quoted values, closing tags ended at their first '>',
// entities and the parser's own recovery from errors), counting levels instead
// of building elements. Iterative, so any depth is safe to probe. The text
// must be well-formed UTF-8 (the parser steps through characters by their lead
// bytes).
XmlReading probeXmlReading(const juce::String& text, int depthLimit);

} // namespace qor
