#include "BridgeScript.h"

/* Listeners are kept per event id; addEventListener returns a token that
   removeEventListener takes back. Events from the editor arrive as JSON text
   through emitByBackend and reach the listeners parsed. */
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
    "  initialisationData: Object.freeze(%s),\n"
    "  backend: Object.freeze(backend)\n"
    "}) });\n"
    "})();\n";

static gchar* toJson(JsonNode* node)
{
    return json_to_string(node, FALSE);
}

gchar* bridgeScriptCreate(JsonObject* initialisationData)
{
    JsonNode* node = json_node_new(JSON_NODE_OBJECT);
    json_node_set_object(node, initialisationData);
    gchar* data = toJson(node);
    json_node_unref(node);

    gchar* script = g_strdup_printf(bridgeTemplate, data);
    g_free(data);
    return script;
}

gchar* bridgeScriptForEvent(const gchar* eventId, JsonNode* payload)
{
    gchar* payloadText = toJson(payload);

    JsonNode* idNode = json_node_new(JSON_NODE_VALUE);
    json_node_set_string(idNode, eventId);
    JsonNode* textNode = json_node_new(JSON_NODE_VALUE);
    json_node_set_string(textNode, payloadText);
    gchar* idLiteral = toJson(idNode);
    gchar* textLiteral = toJson(textNode);

    gchar* script = g_strdup_printf("window.__JUCE__ && window.__JUCE__.backend.emitByBackend(%s, %s);",
                                    idLiteral, textLiteral);

    g_free(idLiteral);
    g_free(textLiteral);
    json_node_unref(idNode);
    json_node_unref(textNode);
    g_free(payloadText);
    return script;
}
