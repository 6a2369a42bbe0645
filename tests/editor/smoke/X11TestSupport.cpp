/*
 * X11 helpers for the smoke tests. Each helper opens its own Xlib display connection, so none
 * depends on JUCE's connection. The helpers pre-create window-manager atoms, copy a window's
 * pixels into a juce::Image, and inject a click followed by key presses through XTEST.
 * WindowChangeLog runs a thread that samples a few rows of a window every 2 ms and records, under
 * a mutex, the millisecond time of each change. firstChangeFrom reads that record from another
 * thread.
 */
#include "X11TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <string_view>
#include <vector>

void createWindowManagerAtoms()
{
    // Kept open: an X server without clients resets and forgets its atoms.
    static Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom(display, name, False);
    // Flushes the XInternAtom requests and waits for the server to handle them, so the atoms exist
    // when this function returns.
    XSync(display, False);
}

juce::Image grabWindow(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};

    juce::Image image;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0)
    {
        // Reads the whole window at its current size. If the display, the attributes or the image
        // cannot be obtained, an invalid image is returned.
        if (XImage* pixels = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                       static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap))
        {
            image = juce::Image(juce::Image::RGB, attributes.width, attributes.height, false);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto p = XGetPixel(pixels, x, y);
                    // Each channel is masked and shifted for a 24-bit layout with red in bits
                    // 16–23. For example, p = 0x121315 gives red 0x12, green 0x13 and blue 0x15.
                    image.setPixelAt(x, y,
                                     juce::Colour(static_cast<juce::uint8>((p & pixels->red_mask) >> 16),
                                                  static_cast<juce::uint8>((p & pixels->green_mask) >> 8),
                                                  static_cast<juce::uint8>(p & pixels->blue_mask)));
                }
            XDestroyImage(pixels);
        }
    }
    XCloseDisplay(display);
    return image;
}

void clickAndType(int x, int y, const char* characters)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // Screen -1 means the screen the pointer is currently on. The press and release of button 1
    // together make one click at (x, y).
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    std::vector<KeyCode> keys;
    for (const char* c = characters; *c != 0; ++c)
    {
        const char name[2] = {*c, 0};
        // Each character is looked up as a one-letter keysym name, then mapped to a keycode.
        keys.push_back(XKeysymToKeycode(display, XStringToKeysym(name)));
    }
    // The first key-down waits for the click's focus; the others follow at once.
    for (size_t i = 0; i < keys.size(); ++i)
        XTestFakeKeyEvent(display, keys[i], True, i == 0 ? 50 : 0);
    for (const auto key : keys)
        XTestFakeKeyEvent(display, key, False, 50);
    // XSync makes sure every fake event is sent before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
}

// The thread starts run at once. It is declared last in the class, so the mutex, the change list
// and the stop flag are already constructed when it begins.
WindowChangeLog::WindowChangeLog(unsigned long window) : thread([this, window] { run(window); }) {}

WindowChangeLog::~WindowChangeLog()
{
    stopping = true;
    // run checks stopping on every pass, so join returns within one sampling pass plus a 2 ms
    // sleep.
    thread.join();
}

juce::uint32 WindowChangeLog::firstChangeFrom(juce::uint32 from) const
{
    std::lock_guard<std::mutex> guard(lock);
    // run appends times in counter order, so the first time at or after from is the earliest
    // change since then.
    for (const auto time : changes)
        if (time >= from)
            return time;
    return 0;
}

void WindowChangeLog::run(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    constexpr int bands = 8, rowsPerBand = 2;
    size_t last = 0;
    bool first = true;
    while (!stopping)
    {
        // Xlib's default handler ends the process on an X error, and reading a
        // window that is not viewable is one: the window must outlive this log.
        XWindowAttributes attributes;
        // Fails once the window is gone, which ends the sampling thread.
        if (XGetWindowAttributes(display, window, &attributes) == 0)
            break;
        const bool viewable = attributes.map_state == IsViewable;
        size_t hash = 0;
        // A window that is not viewable keeps hash 0, so hiding or showing it also counts as a
        // change.
        for (int b = 0; viewable && b < bands && attributes.height > rowsPerBand; ++b)
        {
            // Samples the middle of each of the 8 bands. For a height of 640, band 0 reads row 40
            // and band 7 reads row 600.
            const int y = (2 * b + 1) * attributes.height / (2 * bands);
            if (XImage* rows = XGetImage(display, window, 0, y, static_cast<unsigned>(attributes.width),
                                         rowsPerBand, AllPlanes, ZPixmap))
            {
                // bytes_per_line includes row padding, so the view covers both rows exactly as the
                // server returned them.
                const std::string_view bytes(rows->data,
                                             static_cast<size_t>(rows->bytes_per_line) * rowsPerBand);
                hash = hash * 1000003u ^ std::hash<std::string_view>{}(bytes);
                XDestroyImage(rows);
            }
        }
        const auto now = juce::Time::getMillisecondCounter();
        // The first pass only sets the baseline; after that, each pass whose hash differs from the
        // previous pass records the current time.
        if (!first && hash != last)
        {
            std::lock_guard<std::mutex> guard(lock);
            changes.push_back(now);
        }
        first = false;
        last = hash;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XCloseDisplay(display);
}
