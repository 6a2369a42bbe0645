#include "BridgeScript.h"

#include "JsonText.h"

/* Listeners are kept per event id; addEventListener returns a token that
   removeEventListener takes back. Events from the editor arrive as JSON text
   through emitByBackend and reach the listeners parsed. The page's messages
   leave as the JSON text that JSON.stringify makes, which the helper passes on
   unchanged. */
static const char* bridgeTemplate =
    "(function () {\n"
    "'use strict';\n"
    "var handler = window.webkit.messageHandlers." BRIDGE_MESSAGE_HANDLER ";\n"
    "var listeners = new Map();\n"
    "var backend = {\n"
    "  addEventListener: function (eventId, fn) {\n"
    "    if (!listeners.has(eventId)) listeners.set(eventId, new Set());\n"
    "    listeners.get(eventId).add(fn);\n"
    "    return [eventId, fn];\n"
    "  },\n"
    "  removeEventListener: function (token) {\n"
    "    var set = Array.isArray(token) ? listeners.get(token[0]) : undefined;\n"
    "    if (set) set.delete(token[1]);\n"
    "  },\n"
    "  emitEvent: function (eventId, object) {\n"
    "    handler.postMessage(JSON.stringify({ eventId: String(eventId), payload: object }));\n"
    "  },\n"
    "  emitByBackend: function (eventId, text) {\n"
    "    var set = listeners.get(eventId);\n"
    "    if (!set) return;\n"
    "    var payload = JSON.parse(text);\n"
    "    Array.from(set).forEach(function (fn) { fn(payload); });\n"
    "  }\n"
    "};\n"
    "Object.defineProperty(window, '__JUCE__', { value: Object.freeze({\n"
    "  initialisationData: Object.freeze(JSON.parse(%s)),\n"
    "  backend: Object.freeze(backend)\n"
    "}) });\n"
    "})();\n";

static gchar* quoted(const gchar* text, gsize length)
{
    GString* out = g_string_sized_new(length + 16);
    jsonAppendQuoted(out, text, length);
    return g_string_free(out, FALSE);
}

gchar* bridgeScriptCreate(const gchar* initialisationDataJson, gsize length)
{
    gchar* data = quoted(initialisationDataJson, length);
    gchar* script = g_strdup_printf(bridgeTemplate, data);
    g_free(data);
    return script;
}

gchar* bridgeScriptForEvent(const gchar* eventIdJson, gsize eventIdLength, const gchar* payloadJson,
                            gsize payloadLength)
{
    gchar* eventId = quoted(eventIdJson, eventIdLength);
    gchar* payload = quoted(payloadJson, payloadLength);
    gchar* script = g_strdup_printf(
        "window.__JUCE__ && window.__JUCE__.backend.emitByBackend(JSON.parse(%s), %s);", eventId, payload);
    g_free(eventId);
    g_free(payload);
    return script;
}
