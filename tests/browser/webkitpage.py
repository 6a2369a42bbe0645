#!/usr/bin/python3
"""Drives one page in WebKitGTK 4.1, the engine the browser helper shows the
page with, for tests that measure what only that engine lays out (CSS zoom).

Runs under an X server (xvfb-run). Reads one JSON command per line on standard
input and answers each with one JSON line on standard output:
  {"open": url, "width": w, "height": h, "script": s}  a window of w x h layout
      pixels showing url, with s run before any page script; answers once loaded
  {"eval": body}          runs body as an async function; answers {"value": result}
  {"resize": [w, h]}      resizes the window; answers once the page has seen it
  {"snapshot": path}      writes the window's pixels as a PNG
  {"press": [keys]}       the keyboard's key-downs of those characters, handed
      to the view one after another with nothing between; answers once sent
  {"release": [keys]}     their key-ups, the same way
A failure answers {"error": text}; end of input ends the program.
The view is set up as the helper sets it up (no hardware acceleration, no
developer extras, the page's background colour)."""

import json
import sys
import threading

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

BACKGROUND = "#121315"


class Page:
    def __init__(self):
        self.window = None
        self.view = None
        self.content = None
        self.pending = None  # reply of the open command, sent once loaded

    def reply(self, obj):
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()

    def create(self, width, height):
        self.content = WebKit2.UserContentManager()
        context = WebKit2.WebContext.new_ephemeral()
        self.view = WebKit2.WebView(web_context=context, user_content_manager=self.content)
        settings = self.view.get_settings()
        settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
        settings.set_enable_developer_extras(False)
        colour = Gdk.RGBA()
        colour.parse(BACKGROUND)
        self.view.set_background_color(colour)
        self.view.connect("load-changed", self.on_load)
        self.window = Gtk.Window()
        self.window.set_default_size(width, height)
        self.window.add(self.view)
        self.window.show_all()

    def on_load(self, view, event):
        if event == WebKit2.LoadEvent.FINISHED and self.pending is not None:
            self.reply(self.pending)
            self.pending = None

    def open(self, cmd):
        if self.view is None:
            self.create(cmd["width"], cmd["height"])
        else:
            self.window.resize(cmd["width"], cmd["height"])
        self.content.remove_all_scripts()
        if cmd.get("script"):
            self.content.add_script(
                WebKit2.UserScript(
                    cmd["script"],
                    WebKit2.UserContentInjectedFrames.TOP_FRAME,
                    WebKit2.UserScriptInjectionTime.START,
                    None,
                    None,
                )
            )
        self.pending = {"loaded": cmd["open"]}
        self.view.load_uri(cmd["open"])

    def evaluate(self, body):
        def done(view, result):
            try:
                value = view.call_async_javascript_function_finish(result)
                text = value.to_json(0) if value is not None and not value.is_undefined() else "null"
                self.reply({"value": json.loads(text) if text else None})
            except GLib.Error as e:
                self.reply({"error": e.message})

        self.view.call_async_javascript_function(body, -1, None, None, None, None, done)

    def resize(self, size):
        self.window.resize(size[0], size[1])
        # The page sees the new size after the toolkit has laid the window out.
        self.evaluate(
            "var w = %d, h = %d;"
            "for (var i = 0; i < 200 && (innerWidth !== w || innerHeight !== h); i++)"
            "  await new Promise(function (r) { setTimeout(r, 10); });"
            "return [innerWidth, innerHeight];" % (size[0], size[1])
        )

    def snapshot(self, path):
        window = self.view.get_window()
        pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, window.get_width(), window.get_height())
        pixbuf.savev(path, "png", [], [])
        self.reply({"saved": path})

    # Key events as the toolkit makes them from the keyboard, for the view.
    def keys(self, names, kind):
        display = Gdk.Display.get_default()
        seat = display.get_default_seat()
        keymap = Gdk.Keymap.get_for_display(display)
        window = self.view.get_window()
        for name in names:
            keyval = Gdk.keyval_from_name(name)
            found, entries = keymap.get_entries_for_keyval(keyval)
            if not found:
                raise ValueError("no key for " + name)
            event = Gdk.Event.new(kind)
            event.key.window = window
            event.key.send_event = False
            event.key.time = Gtk.get_current_event_time()
            event.key.keyval = keyval
            event.key.hardware_keycode = entries[0].keycode
            event.key.group = entries[0].group
            event.set_device(seat.get_keyboard())
            Gtk.main_do_event(event)
        self.reply({"sent": names})

    def handle(self, line):
        try:
            cmd = json.loads(line)
            if "open" in cmd:
                self.open(cmd)
            elif self.view is None:
                self.reply({"error": "no page open"})
            elif "eval" in cmd:
                self.evaluate(cmd["eval"])
            elif "resize" in cmd:
                self.resize(cmd["resize"])
            elif "snapshot" in cmd:
                self.snapshot(cmd["snapshot"])
            elif "press" in cmd:
                self.keys(cmd["press"], Gdk.EventType.KEY_PRESS)
            elif "release" in cmd:
                self.keys(cmd["release"], Gdk.EventType.KEY_RELEASE)
            else:
                self.reply({"error": "unknown command"})
        except Exception as e:  # answered, so the caller is never left waiting
            self.reply({"error": repr(e)})
        return False


def read_input(page):
    for line in sys.stdin:
        GLib.idle_add(page.handle, line)
    GLib.idle_add(Gtk.main_quit)


def main():
    page = Page()
    threading.Thread(target=read_input, args=(page,), daemon=True).start()
    Gtk.main()


if __name__ == "__main__":
    main()
