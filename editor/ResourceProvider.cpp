/*
 * Serves the page's files from resources embedded in the build. The last path segment of each
 * request is matched against a fixed table of names. A request with no file name gets index.html.
 * A name missing from the table, or a resource the build lacks, gives no resource, which the view
 * answers with status 404. Each hit copies the embedded bytes into a new Resource, so the caller
 * owns its data.
 */
#include "ResourceProvider.h"

#include "QorWebData.h"

#include <array>
#include <cstring>

namespace qor
{
namespace
{

// One served file: its name in the page, its embedded resource and MIME type.
// Rows are looked up in this order. A resource missing from the build (a web
// file that did not exist when the project was configured) is a miss.
struct ServedFile
{
    // Matched exactly against the request's last path segment, so folders in the path are ignored.
    const char* name;
    // The key passed to QorWebData::getNamedResource.
    const char* resourceName;
    // Sent to the page as the reply's mimeType.
    const char* mimeType;
};

// A new web file needs a row here and a count that matches the rows. With two rows of the same
// name, only the first is used, because the lookup returns at its first match.
constexpr std::array<ServedFile, 24> servedFiles{{
    {"index.html", "index_html", "text/html"},
    {"manual.html", "manual_html", "text/html"},
    {"style.css", "style_css", "text/css"},
    {"bridge.js", "bridge_js", "text/javascript"},
    {"core.js", "core_js", "text/javascript"},
    {"tables.js", "tables_js", "text/javascript"},
    {"shapes.js", "shapes_js", "text/javascript"},
    {"presets.js", "presets_js", "text/javascript"},
    {"controls.js", "controls_js", "text/javascript"},
    {"presetfiles.js", "presetfiles_js", "text/javascript"},
    {"filenotices.js", "filenotices_js", "text/javascript"},
    {"keys.js", "keys_js", "text/javascript"},
    {"icons.js", "icons_js", "text/javascript"},
    {"pictures.js", "pictures_js", "text/javascript"},
    {"draw.js", "draw_js", "text/javascript"},
    {"fitting.js", "fitting_js", "text/javascript"},
    {"framepace.js", "framepace_js", "text/javascript"},
    {"page.js", "page_js", "text/javascript"},
    {"panel.js", "panel_js", "text/javascript"},
    {"presetcolumn.js", "presetcolumn_js", "text/javascript"},
    {"frameloop.js", "frameloop_js", "text/javascript"},
    {"playing.js", "playing_js", "text/javascript"},
    {"dialogs.js", "dialogs_js", "text/javascript"},
    {"ui.js", "ui_js", "text/javascript"},
}};

juce::String servedNameForPath(const juce::String& path)
{
    // The query is cut first, so a "/" inside it cannot change the segment: "js/core.js?v=2" gives
    // "core.js".
    const auto withoutQuery = path.upToFirstOccurrenceOf("?", false, false);
    const auto name = withoutQuery.fromLastOccurrenceOf("/", false, false);
    // "" and "/" both give an empty segment and so serve index.html.
    return name.isEmpty() ? juce::String("index.html") : name;
}

} // namespace

std::optional<QorWebView::Resource> provideResource(const juce::String& path)
{
    const auto name = servedNameForPath(path);

    for (const auto& row : servedFiles)
    {
        if (name != row.name) // exact, case-sensitive
            continue;

        int size = 0;
        const auto* bytes = QorWebData::getNamedResource(row.resourceName, size);
        // A row without its resource ends the search: a later row can't serve the same name.
        if (bytes == nullptr || size < 0)
            return std::nullopt;

        QorWebView::Resource resource;
        resource.data.resize(static_cast<size_t>(size));
        // memcpy is skipped for an empty resource, whose vector may have no storage.
        if (size > 0)
            std::memcpy(resource.data.data(), bytes, static_cast<size_t>(size));
        resource.mimeType = row.mimeType;
        return resource;
    }

    // No row has this name.
    return std::nullopt;
}

} // namespace qor
