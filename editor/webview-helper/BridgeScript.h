#pragma once

#include <json-glib/json-glib.h>

/* The name of the script message handler that carries the page's events. */
#define BRIDGE_MESSAGE_HANDLER "qorBackend"

/* The script that runs at document start, before any page script: it defines
   window.__JUCE__ with the given initialisation data (an object of arrays) and
   the backend object. Returns a newly allocated string. */
gchar* bridgeScriptCreate(JsonObject* initialisationData);

/* A script that hands one event from the editor to the page's listeners.
   Both values are embedded as JSON string literals, never as code. */
gchar* bridgeScriptForEvent(const gchar* eventId, JsonNode* payload);
