/* quorlith-webview: shows the instrument's page for the editor.

   Started by the editor with two arguments: the number of an inherited socket
   and the X11 window to embed into. The first frame from the editor ("init")
   carries the browser's data folder, the background colour and the
   initialisation data; then come "navigate", "event" and "resource" frames.
   The helper answers "init" with "embedded" (its plug window's id); requests
   under the resource root go to the editor as "resource" frames, and page
   events as "event" frames. The helper exits when the socket closes or
   its window goes away. */

#include "BridgeScript.h"
#include "FrameChannel.h"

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
#define MAX_PAGE_MESSAGE_BYTES (16u * 1024u * 1024u)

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

/* ---- resources ---------------------------------------------------------- */

static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer unused)
{
    (void)unused;
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);

    if (!isInsideRoot(uri) || g_hash_table_size(app.requests) >= MAX_PENDING_REQUESTS)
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

    JsonObject* frame = json_object_new();
    json_object_set_string_member(frame, "type", "resource");
    json_object_set_int_member(frame, "id", id);
    json_object_set_string_member(frame, "path", path);
    frameChannelSend(frame);
    json_object_unref(frame);
    g_free(path);
}

static void answerResource(JsonObject* frame)
{
    if (!json_object_has_member(frame, "id"))
        return;
    const gint64 id = json_object_get_int_member(frame, "id");
    WebKitURISchemeRequest* request = g_hash_table_lookup(app.requests, &id);
    if (request == NULL)
        return;
    g_object_ref(request);
    g_hash_table_remove(app.requests, &id);

    const gchar* mimeType = json_object_get_string_member_with_default(frame, "mimeType", "");
    const gchar* data = json_object_get_string_member_with_default(frame, "data", NULL);
    gsize size = 0;
    guchar* bytes = data != NULL ? g_base64_decode(data, &size) : NULL;

    if (json_object_get_int_member_with_default(frame, "status", 0) == 200 && bytes != NULL &&
        *mimeType != '\0')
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

    gchar* text = jsc_value_to_string(value);
    JsonParser* parser = json_parser_new();
    const gsize length = strlen(text);
    if (length <= MAX_PAGE_MESSAGE_BYTES && json_parser_load_from_data(parser, text, (gssize)length, NULL))
    {
        JsonNode* root = json_parser_get_root(parser);
        JsonObject* message = JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : NULL;
        JsonNode* eventId = message != NULL ? json_object_get_member(message, "eventId") : NULL;
        if (eventId != NULL && JSON_NODE_HOLDS_VALUE(eventId) &&
            json_node_get_value_type(eventId) == G_TYPE_STRING)
        {
            JsonObject* frame = json_object_new();
            json_object_set_string_member(frame, "type", "event");
            json_object_set_string_member(frame, "eventId", json_node_get_string(eventId));
            JsonNode* payload = json_object_get_member(message, "payload");
            json_object_set_member(frame, "payload",
                                   payload != NULL ? json_node_copy(payload) : json_node_new(JSON_NODE_NULL));
            frameChannelSend(frame);
            json_object_unref(frame);
        }
    }
    g_object_unref(parser);
    g_free(text);
}
G_GNUC_END_IGNORE_DEPRECATIONS

static void deliverEvent(JsonObject* frame)
{
    const gchar* eventId = json_object_get_string_member_with_default(frame, "eventId", NULL);
    JsonNode* payload = json_object_get_member(frame, "payload");
    if (app.view == NULL || eventId == NULL || payload == NULL)
        return;

    gchar* script = bridgeScriptForEvent(eventId, payload);
    webkit_web_view_evaluate_javascript(app.view, script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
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
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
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

static void createView(JsonObject* init)
{
    if (app.view != NULL)
        return;

    WebKitWebContext* context =
        createContext(json_object_get_string_member_with_default(init, "dataFolder", NULL));

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (json_object_get_boolean_member_with_default(init, "nativeIntegration", FALSE))
    {
        JsonObject* data = json_object_get_object_member(init, "initialisationData");
        JsonObject* empty = data == NULL ? json_object_new() : NULL;
        gchar* source = bridgeScriptCreate(data != NULL ? data : empty);
        WebKitUserScript* script =
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        g_free(source);
        if (empty != NULL)
            json_object_unref(empty);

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
    parseColour(json_object_get_string_member_with_default(init, "background", NULL), &background);
    webkit_web_view_set_background_color(app.view, &background);

    g_signal_connect(app.view, "decide-policy", G_CALLBACK(onDecidePolicy), NULL);
    g_signal_connect(app.view, "create", G_CALLBACK(onCreateWindow), NULL);

    GtkWidget* plug = gtk_plug_new((Window)app.hostWindow);
    g_signal_connect(plug, "destroy", G_CALLBACK(quit), NULL);
    gtk_container_add(GTK_CONTAINER(plug), GTK_WIDGET(app.view));
    gtk_widget_show_all(plug);

    /* The editor guards its calls on this window, which goes away with us. */
    JsonObject* frame = json_object_new();
    json_object_set_string_member(frame, "type", "embedded");
    json_object_set_int_member(frame, "window", (gint64)gtk_plug_get_id(GTK_PLUG(plug)));
    frameChannelSend(frame);
    json_object_unref(frame);
}

static void onFrame(JsonObject* frame, gpointer unused)
{
    (void)unused;
    const gchar* type = json_object_get_string_member_with_default(frame, "type", "");

    if (strcmp(type, "init") == 0)
        createView(frame);
    else if (app.view == NULL)
        return;
    else if (strcmp(type, "navigate") == 0)
    {
        const gchar* url = json_object_get_string_member_with_default(frame, "url", NULL);
        if (isInsideRoot(url))
            webkit_web_view_load_uri(app.view, url);
    }
    else if (strcmp(type, "event") == 0)
        deliverEvent(frame);
    else if (strcmp(type, "resource") == 0)
        answerResource(frame);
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
    if (!gtk_init_check(&argc, &argv))
        return 1;

    app.requests = g_hash_table_new_full(g_int64_hash, g_int64_equal, g_free, g_object_unref);
    frameChannelStart((int)fd, onFrame, onClosed, NULL);

    gtk_main();
    return 0;
}
