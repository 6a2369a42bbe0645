#include "WindowManagerAtoms.h"

#include <dlfcn.h>

namespace qor
{
namespace
{

// The ones JUCE's window reads when it is created and when a message from the
// window manager arrives.
constexpr const char* atomNames[] = {"WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                     "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                     "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN"};

using OpenDisplay = void* (*)(const char*);
using CloseDisplay = int (*)(void*);
using InternAtom = unsigned long (*)(void*, const char*, int);
using Sync = int (*)(void*, int);

} // namespace

WindowManagerAtoms::WindowManagerAtoms()
{
    library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return;
    auto open = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom>(::dlsym(library, "XInternAtom"));
    auto sync = reinterpret_cast<Sync>(::dlsym(library, "XSync"));
    if (open == nullptr || intern == nullptr || sync == nullptr)
        return;
    display = open(nullptr);
    if (display == nullptr)
        return;
    for (const char* name : atomNames)
        intern(display, name, 0); // False: create it when it does not exist
    sync(display, 0);
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        if (auto close = reinterpret_cast<CloseDisplay>(::dlsym(library, "XCloseDisplay")))
            close(display);
    if (library != nullptr)
        ::dlclose(library);
}

} // namespace qor
