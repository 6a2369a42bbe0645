/* quorlith-webview: shows the instrument's page for the editor.

   Started by the editor with two arguments: the number of an inherited socket
   and the X11 window to embed into. The first frame from the editor ("init")
   carries the browser's data folder, the background colour and the
   initialisation data; then come "navigate", "event", "resource" and
   "visibility" frames (a hidden view hides the page, which then draws nothing).
   The helper answers "init" with "embedded" (its plug window's id); requests
   under the resource root go to the editor as "resource" frames, and page
   events as "event" frames. Event payloads pass through as the texts their
   sender wrote: the helper reads the fields it needs and never rebuilds JSON.
   The helper exits when the socket closes or its window goes away. */

#include "BridgeScript.h"
#include "FrameChannel.h"
#include "JsonText.h"

#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define RESOURCE_SCHEME "juce"
#define RESOURCE_ROOT "juce://juce.backend/"
#define MAX_PENDING_REQUESTS 256

static struct
{
    unsigned long hostWindow;
    WebKitWebView* view;
    GHashTable* requests; /* request id -> WebKitURISchemeRequest */
    gint64 nextRequestId;
} app;

static void quit(void)
{
    gtk_main_quit();
}

static gboolean isInsideRoot(const gchar* uri)
{
    return uri != NULL && g_str_has_prefix(uri, RESOURCE_ROOT);
}

/* ---- frame fields -------------------------------------------------------- */

/* A frame's string member as new UTF-8, or NULL. */
static gchar* stringMember(const gchar* frame, gsize length, const gchar* name)
{
    JsonSpan span;
    return jsonFindMember(frame, length, name, &span) ? jsonGetString(frame, span) : NULL;
}

static gboolean integerMember(const gchar* frame, gsize length, const gchar* name, gint64* value)
{
    JsonSpan span;
    return jsonFindMember(frame, length, name, &span) && jsonGetInteger(frame, span, value);
}

static void sendFrame(GString* frame)
{
    frameChannelSend(frame->str, frame->len);
    g_string_free(frame, TRUE);
}

/* ---- resources ---------------------------------------------------------- */

static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer unused)
{
    (void)unused;
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);

    if (!isInsideRoot(uri) || !g_utf8_validate(uri, -1, NULL) ||
        g_hash_table_size(app.requests) >= MAX_PENDING_REQUESTS)
    {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    /* The path as the provider expects it: from the "/" after the host, with
       any query, without a fragment. */
    gchar* path = g_strdup(uri + strlen(RESOURCE_ROOT) - 1);
    gchar* fragment = strchr(path, '#');
    if (fragment != NULL)
        *fragment = '\0';

    const gint64 id = ++app.nextRequestId;
    g_hash_table_insert(app.requests, g_memdup2(&id, sizeof id), g_object_ref(request));

    GString* frame = g_string_new(NULL);
    g_string_append_printf(frame, "{\"type\":\"resource\",\"id\":%" G_GINT64_FORMAT ",\"path\":", id);
    jsonAppendQuoted(frame, path, strlen(path));
    g_string_append_c(frame, '}');
    sendFrame(frame);
    g_free(path);
}

static void answerResource(const gchar* frame, gsize length)
{
    gint64 id = 0;
    if (!integerMember(frame, length, "id", &id))
        return;
    WebKitURISchemeRequest* request = g_hash_table_lookup(app.requests, &id);
    if (request == NULL)
        return;
    g_object_ref(request);
    g_hash_table_remove(app.requests, &id);

    gchar* mimeType = stringMember(frame, length, "mimeType");
    gchar* data = stringMember(frame, length, "data");
    gint64 status = 0;
    integerMember(frame, length, "status", &status);
    gsize size = 0;
    guchar* bytes = data != NULL ? g_base64_decode(data, &size) : NULL;

    if (status == 200 && bytes != NULL && mimeType != NULL && *mimeType != '\0')
    {
        GBytes* body = g_bytes_new_take(bytes, size);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)size);
        webkit_uri_scheme_response_set_status(response, 200, NULL);
        webkit_uri_scheme_response_set_content_type(response, mimeType);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", mimeType);
        webkit_uri_scheme_response_set_http_headers(response, headers); /* takes the headers */
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(body);
    }
    else
    {
        g_free(bytes);
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    g_object_unref(request);
    g_free(mimeType);
    g_free(data);
}

/* ---- page events -------------------------------------------------------- */

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
static void onPageMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer unused)
{
    (void)manager;
    (void)unused;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;

    /* The text JSON.stringify made of {eventId, payload}: checked, then its
       two members are passed on as they are. */
    gchar* text = jsc_value_to_string(value);
    const gsize length = strlen(text);
    JsonSpan eventId, payload;
    if (length <= QOR_FRAME_MAX_BYTES && jsonIsOneValue(text, length, QOR_FRAME_MAX_DEPTH) &&
        jsonFindMember(text, length, "eventId", &eventId) && text[eventId.start] == '"')
    {
        const gboolean hasPayload = jsonFindMember(text, length, "payload", &payload);
        GString* frame = g_string_sized_new(length + 64);
        g_string_append(frame, "{\"type\":\"event\",\"eventId\":");
        g_string_append_len(frame, text + eventId.start, (gssize)(eventId.end - eventId.start));
        g_string_append(frame, ",\"payload\":");
        if (hasPayload)
            g_string_append_len(frame, text + payload.start, (gssize)(payload.end - payload.start));
        else
            g_string_append(frame, "null");
        g_string_append_c(frame, '}');
        sendFrame(frame);
    }
    g_free(text);
}
G_GNUC_END_IGNORE_DEPRECATIONS

static void deliverEvent(const gchar* frame, gsize length)
{
    JsonSpan eventId, payload;
    if (app.view == NULL || !jsonFindMember(frame, length, "eventId", &eventId) ||
        frame[eventId.start] != '"' || !jsonFindMember(frame, length, "payload", &payload))
        return;

    gchar* script = bridgeScriptForEvent(frame + eventId.start, eventId.end - eventId.start,
                                         frame + payload.start, payload.end - payload.start);
    webkit_web_view_evaluate_javascript(app.view, script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
}

/* ---- visibility --------------------------------------------------------- */

/* An unmapped view makes WebKit hide the page: document.hidden, no animation
   frames, no painting. */
static void showView(const gchar* frame, gsize length)
{
    JsonSpan visible;
    if (jsonFindMember(frame, length, "visible", &visible))
        gtk_widget_set_visible(GTK_WIDGET(app.view), jsonIsTrue(frame, visible));
}

/* ---- navigation --------------------------------------------------------- */

static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer unused)
{
    (void)view;
    (void)unused;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (isInsideRoot(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

static GtkWidget* onCreateWindow(WebKitWebView* view, WebKitNavigationAction* action, gpointer unused)
{
    (void)view;
    (void)action;
    (void)unused;
    return NULL;
}

/* ---- set-up ------------------------------------------------------------- */

/* The data folder must be a real directory of this user that nobody else can
   read; otherwise the page runs without stored data. */
static gboolean isPrivateFolder(const gchar* path)
{
    struct stat st;
    return path != NULL && g_path_is_absolute(path) && lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

static WebKitWebContext* createContext(const gchar* dataFolder)
{
    WebKitWebsiteDataManager* data;
    if (isPrivateFolder(dataFolder))
        data = webkit_website_data_manager_new("base-data-directory", dataFolder, "base-cache-directory",
                                               dataFolder, NULL);
    else
    {
        if (dataFolder != NULL && *dataFolder != '\0')
            g_printerr("quorlith-webview: %s is not a private folder; nothing is stored\n", dataFolder);
        data = webkit_website_data_manager_new_ephemeral();
    }

    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    /* With the document viewer's model (no memory cache) every script that
       the preload scanner fetched was fetched again when its turn came. */
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    webkit_web_context_register_uri_scheme(context, RESOURCE_SCHEME, onSchemeRequest, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          RESOURCE_SCHEME);
    return context;
}

static void parseColour(const gchar* text, GdkRGBA* colour)
{
    if (text == NULL || !gdk_rgba_parse(colour, text))
        gdk_rgba_parse(colour, "#121315");
    colour->alpha = 1.0; /* the view has no transparent background */
}

/* Joins the editor's window and tells the editor so; the editor guards its
   calls on this window, which goes away with us. The plug starts at the size
   of the editor's window: a plug that asks for its own default size while the
   editor resizes it to the view's was at times never allocated by GTK, and the
   view then stayed blank. */
static gboolean embed(gpointer plug)
{
    GdkWindow* socket = gtk_plug_get_socket_window(GTK_PLUG(plug));
    gint width = 0, height = 0;
    if (socket != NULL)
        gdk_window_get_geometry(socket, NULL, NULL, &width, &height);
    if (width > 1 && height > 1)
        gtk_window_set_default_size(GTK_WINDOW(plug), width, height);
    gtk_widget_show(GTK_WIDGET(plug));
    GString* frame = g_string_new(NULL);
    g_string_append_printf(frame, "{\"type\":\"embedded\",\"window\":%" G_GUINT64_FORMAT "}",
                           (guint64)gtk_plug_get_id(GTK_PLUG(plug)));
    sendFrame(frame);
    return G_SOURCE_REMOVE;
}

static void createView(const gchar* init, gsize length)
{
    if (app.view != NULL)
        return;

    gchar* dataFolder = stringMember(init, length, "dataFolder");
    WebKitWebContext* context = createContext(dataFolder);
    g_free(dataFolder);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    JsonSpan span;
    if (jsonFindMember(init, length, "nativeIntegration", &span) && jsonIsTrue(init, span))
    {
        const gboolean hasData =
            jsonFindMember(init, length, "initialisationData", &span) && init[span.start] == '{';
        gchar* source = hasData ? bridgeScriptCreate(init + span.start, span.end - span.start)
                                : bridgeScriptCreate("{}", 2);
        WebKitUserScript* script =
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        g_free(source);

        g_signal_connect(content, "script-message-received::" BRIDGE_MESSAGE_HANDLER,
                         G_CALLBACK(onPageMessage), NULL);
        webkit_user_content_manager_register_script_message_handler(content, BRIDGE_MESSAGE_HANDLER);
    }

    app.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
    g_object_unref(content);
    g_object_unref(context);

    WebKitSettings* settings = webkit_web_view_get_settings(app.view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    GdkRGBA background;
    gchar* colour = stringMember(init, length, "background");
    parseColour(colour, &background);
    g_free(colour);
    webkit_web_view_set_background_color(app.view, &background);

    g_signal_connect(app.view, "decide-policy", G_CALLBACK(onDecidePolicy), NULL);
    g_signal_connect(app.view, "create", G_CALLBACK(onCreateWindow), NULL);

    gtk_widget_show(GTK_WIDGET(app.view));
    GtkWidget* plug = gtk_plug_new((Window)app.hostWindow);
    g_signal_connect(plug, "destroy", G_CALLBACK(quit), NULL);
    gtk_container_add(GTK_CONTAINER(plug), GTK_WIDGET(app.view));
    /* The editor's "navigate" follows "init" in the same read: its load,
       which starts the web process, goes first. */
    g_idle_add(embed, plug);
}

static void onFrame(const gchar* frame, gsize length, gpointer unused)
{
    (void)unused;
    gchar* type = stringMember(frame, length, "type");

    if (g_strcmp0(type, "init") == 0)
        createView(frame, length);
    else if (app.view != NULL && g_strcmp0(type, "navigate") == 0)
    {
        gchar* url = stringMember(frame, length, "url");
        if (isInsideRoot(url))
            webkit_web_view_load_uri(app.view, url);
        g_free(url);
    }
    else if (app.view != NULL && g_strcmp0(type, "event") == 0)
        deliverEvent(frame, length);
    else if (app.view != NULL && g_strcmp0(type, "resource") == 0)
        answerResource(frame, length);
    else if (app.view != NULL && g_strcmp0(type, "visibility") == 0)
        showView(frame, length);
    g_free(type);
}

static void onClosed(gpointer unused)
{
    (void)unused;
    quit();
}

static gboolean parseUnsigned(const char* text, unsigned long* value)
{
    if (text == NULL || *text < '0' || *text > '9')
        return FALSE;
    char* end = NULL;
    errno = 0;
    *value = strtoul(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);

    unsigned long fd = 0;
    if (argc != 3 || !parseUnsigned(argv[1], &fd) || !parseUnsigned(argv[2], &app.hostWindow) || fd < 3 ||
        fd > 65535 || app.hostWindow == 0 || fcntl((int)fd, F_GETFD) < 0)
    {
        g_printerr(
            "usage: quorlith-webview <socket fd> <X11 window id> (started by the instrument's editor)\n");
        return 2;
    }

    /* The plug embeds into an X11 window, so GTK must talk to X11 even on a
       Wayland session. */
    gdk_set_allowed_backends("x11");
    /* The page is drawn without OpenGL (see createView), so GDK, here and in
       WebKit's web process, which inherits this, need not ask GLX about every
       visual when it opens the display: that took most of their start-up. */
    g_setenv("GDK_GL", "disable", FALSE);
    /* The page is drawn without compositing (see createView). Said for the
       whole browser, not only per view, it spares WebKit the probe of its
       compositing renderer when the context is made, which held back the
       web process's start; the web process reads it too. */
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    if (!gtk_init_check(&argc, &argv))
        return 1;

    app.requests = g_hash_table_new_full(g_int64_hash, g_int64_equal, g_free, g_object_unref);
    frameChannelStart((int)fd, onFrame, onClosed, NULL);

    gtk_main();
    return 0;
}
