#pragma once

#include <glib.h>

/* The name of the script message handler that carries the page's events. */
#define BRIDGE_MESSAGE_HANDLER "qorBackend"

/* The script that runs at document start, before any page script: it defines
   window.__JUCE__ with the initialisation data (the JSON text of an object of
   arrays) and the backend object. Returns a newly allocated string. */
gchar* bridgeScriptCreate(const gchar* initialisationDataJson, gsize length);

/* A script that hands one event from the editor to the page's listeners. The
   event id and the payload are JSON texts; each is embedded as a string
   literal and parsed by the page's JSON.parse, never run as code. */
gchar* bridgeScriptForEvent(const gchar* eventIdJson, gsize eventIdLength, const gchar* payloadJson,
                            gsize payloadLength);
