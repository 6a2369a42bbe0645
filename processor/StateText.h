#pragma once

#include <cstddef>

namespace qor
{

// Checks of a host state blob before JUCE's XML parser is given its text.

// Host state blobs above this size are refused before parsing; the processor
// writes none larger.
constexpr int maxStateBytes = 1 << 20;

// Element nesting a state may have: it needs two levels.
constexpr int maxStateDepth = 32;

// Whether the bytes are well-formed UTF-8 as RFC 3629 defines it: no overlong
// form, no surrogate (U+D800..U+DFFF), nothing above U+10FFFF, no sequence cut
// short. JUCE's own check lets overlong forms through, which its String then
// counts and copies inconsistently.
bool isWellFormedUtf8(const char* bytes, size_t size);

// Whether AudioProcessor::getXmlFromBinary may be given the blob: the text it
// would parse (found as it finds it, up to the first zero byte) must be
// well-formed UTF-8 that the parser reads to its end without a document type,
// nested no deeper than maxStateDepth (XmlReadingProbe.h). Blobs without a
// text pass: getXmlFromBinary refuses them itself.
bool isParseableState(const void* data, int sizeInBytes);

} // namespace qor
