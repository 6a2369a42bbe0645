/*
 * Checks that qor::provideResource serves the embedded web files: each request path in the table
 * must yield exactly that file's bytes and MIME type, or nothing. A query after "?" and any
 * leading directories are ignored, case must match, and names outside the list are refused. A
 * second test shows that each call returns its own copy of the data. A third test scans every
 * embedded file, through QorWebData's name list, for non-ASCII bytes, carriage returns and NULs.
 */
#include "ResourceProvider.h"

#include "QorWebData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// One table row: the path handed to the provider, the embedded resource name it must serve, and
// that file's expected MIME type.
struct Request
{
    const char* path;
    const char* resourceName; // nullptr: a miss
    const char* mimeType;
};

// Every served name maps to its embedded file (the build refuses to configure
// when a listed web file is missing, so each one is there).
const Request requests[] = {
    {"/", "index_html", "text/html"},
    {"", "index_html", "text/html"},
    {"/?x=1", "index_html", "text/html"},
    {"/index.html?v=2", "index_html", "text/html"},
    {"/js/", "index_html", "text/html"},
    {"/style.css", "style_css", "text/css"},
    {"/manual.html", "manual_html", "text/html"},
    {"/bridge.js", "bridge_js", "text/javascript"},
    {"/js/core.js", "core_js", "text/javascript"},
    {"/core.js", "core_js", "text/javascript"},
    {"/any/dir/core.js", "core_js", "text/javascript"},
    {"/js/tables.js?v=3", "tables_js", "text/javascript"},
    {"/js/shapes.js", "shapes_js", "text/javascript"},
    {"/js/presets.js", "presets_js", "text/javascript"},
    {"/js/controls.js", "controls_js", "text/javascript"},
    {"/controls.js?v=1", "controls_js", "text/javascript"},
    {"/js/presetfiles.js", "presetfiles_js", "text/javascript"},
    {"/js/keys.js", "keys_js", "text/javascript"},
    {"/keys.js?n=60", "keys_js", "text/javascript"},
    {"/Keys.js", nullptr, nullptr},
    {"/js/icons.js", "icons_js", "text/javascript"},
    {"/js/pictures.js", "pictures_js", "text/javascript"},
    {"/draw.js?v=2", "draw_js", "text/javascript"},
    {"/Draw.js", nullptr, nullptr},
    {"/Controls.js", nullptr, nullptr},
    {"/js/fitting.js", "fitting_js", "text/javascript"},
    {"/js/framepace.js", "framepace_js", "text/javascript"},
    {"/js/filenotices.js", "filenotices_js", "text/javascript"},
    {"/js/page.js", "page_js", "text/javascript"},
    {"/js/panel.js", "panel_js", "text/javascript"},
    {"/js/presetcolumn.js", "presetcolumn_js", "text/javascript"},
    {"/js/frameloop.js", "frameloop_js", "text/javascript"},
    {"/js/playing.js", "playing_js", "text/javascript"},
    {"/js/dialogs.js", "dialogs_js", "text/javascript"},
    {"/panel.js?v=1", "panel_js", "text/javascript"},
    {"/Panel.js", nullptr, nullptr},
    {"/js/ui.js", "ui_js", "text/javascript"},
    {"/ui.js", "ui_js", "text/javascript"},
    {"ui.js", "ui_js", "text/javascript"},
    {"/a/b/ui.js", "ui_js", "text/javascript"},
    {"/x?y=/ui.js", nullptr, nullptr},
    {"/Index.html", nullptr, nullptr},
    {"/UI.JS", nullptr, nullptr},
    {"/presets.json", nullptr, nullptr},
    {"/js/presets.json", nullptr, nullptr},
    {"/favicon.ico", nullptr, nullptr},
    {"/index.html.bak", nullptr, nullptr},
    {"/ index.html", nullptr, nullptr},
    {"/index.html/", "index_html", "text/html"},
    {"/ui.js/x", nullptr, nullptr},
};

TEST(ResourceProvider, MapsEveryRequestToItsFileOrNothing)
{
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.path);
        // The SCOPED_TRACE above labels any failure with the path that caused it, since all rows
        // run inside one test.
        const auto result = qor::provideResource(r.path);

        if (r.resourceName == nullptr)
        {
            EXPECT_FALSE(result.has_value());
            continue;
        }

        // getNamedResource writes the file's length into size. An ASSERT failing in this loop ends
        // the whole test, not just the row, so a wrong name in the table stops every later check.
        int size = 0;
        const char* bytes = QorWebData::getNamedResource(r.resourceName, size);
        ASSERT_NE(bytes, nullptr);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->mimeType, juce::String(r.mimeType));
        // Exactly the file's bytes: the NUL after the embedded data is not served.
        ASSERT_EQ(result->data.size(), static_cast<size_t>(size));
        // Compares the whole file, byte for byte, after the size check above has made sure both
        // buffers hold size bytes.
        EXPECT_EQ(std::memcmp(result->data.data(), bytes, static_cast<size_t>(size)), 0);
    }
}

TEST(ResourceProvider, ServesTheShellAndHandsOutFreshCopies)
{
    auto first = qor::provideResource("/");
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->data.empty());
    // Writing into the first result must not change later ones: the second call still has to start
    // with '<'.
    first->data[0] = std::byte{0};

    const auto second = qor::provideResource("/");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->data[0], std::byte{'<'});
    EXPECT_TRUE(qor::provideResource("/style.css").has_value());
}

TEST(WebFiles, AreSevenBitAsciiWithLineFeedsOnly)
{
    for (int i = 0; i < QorWebData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE(QorWebData::originalFilenames[i]);
        int size = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(
            QorWebData::getNamedResource(QorWebData::namedResourceList[i], size));
        ASSERT_NE(bytes, nullptr);
        // Holds the offset of the first bad byte, or -1. The loop stops at that byte, so a file
        // with CRLF line ends at offset 10 reports byte 13 at offset 10.
        int bad = -1;
        for (int k = 0; k < size && bad < 0; ++k)
            if (bytes[k] >= 0x80 || bytes[k] == '\r' || bytes[k] == 0)
                bad = k;
        EXPECT_EQ(bad, -1) << "byte " << (bad >= 0 ? static_cast<int>(bytes[bad]) : 0) << " at offset "
                           << bad;
    }
}

} // namespace
