#pragma once

#include "QorWebView.h"

namespace qor
{

// Serves the embedded web files to the browser view. A request path names a
// file by its last segment; the query and the folders are ignored and the root
// is index.html. Returns nothing for any name outside the served table
// (presets.json is embedded for the processor but never served).
std::optional<QorWebView::Resource> provideResource(const juce::String& path);

} // namespace qor
