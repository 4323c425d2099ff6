/*
 * Asks the X server directly about the window SDL created: its X handles, whether a window manager
 * redirects the root and has set WM_STATE on the window, the _NET_WM_STATE atoms, the RandR
 * display under a point, and the client area's place on the root. Each function reaches the window
 * through the X11Window that X11WindowOf returns, using SDL's display connection; a failed query
 * gives nullopt or false rather than a guess.
 */
#include "host/window/X11Window.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <vector>

namespace Host {

std::optional<X11Window> X11WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks the version stamped here before it fills the rest.
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    X11Window x;
    x.display = info.info.x11.display;
    x.window = info.info.x11.window;
    XWindowAttributes attributes{};
    // The attributes are read only for the root; a window the server no longer has gives nullopt.
    if (XGetWindowAttributes(x.display, x.window, &attributes) == 0)
        return std::nullopt;
    x.root = attributes.root;
    return x;
}

bool WindowManagerRuns(const X11Window& window)
{
    XWindowAttributes root{};
    if (XGetWindowAttributes(window.display, window.root, &root) == 0)
        return false;
    // all_event_masks joins every client's selection on the root, and the server lets only one
    // client hold SubstructureRedirect.
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

bool ManagerHasActed(const X11Window& window)
{
    if (!WindowManagerRuns(window))
        return true;
    // The manager sets WM_STATE on a window when it takes it over, before it shows it.
    const Atom state = XInternAtom(window.display, "WM_STATE", True);
    if (state == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(window.display, window.window, state, 0, 2, False, AnyPropertyType, &type,
                                         &format, &items, &left, &data) == Success;
    if (data != nullptr)
        XFree(data);
    return read && type != None && items > 0;
}

namespace {

std::vector<Atom> StatesOf(const X11Window& window)
{
    const Atom state = XInternAtom(window.display, "_NET_WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    // At most 64 atoms are read; a property of another type or format gives an empty list.
    if (XGetWindowProperty(window.display, window.window, state, 0, 64, False, XA_ATOM, &type, &format, &items, &left,
                           &data) == Success &&
        data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        // Xlib returns format-32 data as an array of longs, one per item, which has Atom's size.
        states.assign(atoms, atoms + items);
    }
    if (data != nullptr)
        XFree(data);
    return states;
}

}  // namespace

bool StateSaysFullScreen(const X11Window& window)
{
    const Atom full = XInternAtom(window.display, "_NET_WM_STATE_FULLSCREEN", False);
    const std::vector<Atom> states = StatesOf(window);
    return std::find(states.begin(), states.end(), full) != states.end();
}

std::optional<X11Rect> DisplayAt(const X11Window& window, int x, int y)
{
    std::optional<X11Rect> first;
    std::optional<X11Rect> showing;
    int eventBase = 0;
    int errorBase = 0;
    if (XRRQueryExtension(window.display, &eventBase, &errorBase)) {
        if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(window.display, window.root)) {
            // The loop stops at the first active CRTC that holds the point.
            for (int i = 0; i < resources->ncrtc && !showing; ++i) {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(window.display, resources, resources->crtcs[i]);
                if (crtc == nullptr)
                    continue;
                if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
                    const X11Rect rect{crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
                    if (!first)
                        first = rect;
                    // Half-open bounds: with a CRTC at x 0 of width 1920, x 1919 is inside and x
                    // 1920 falls to the next display.
                    if (x >= rect.left && x < rect.left + rect.width && y >= rect.top && y < rect.top + rect.height)
                        showing = rect;
                }
                XRRFreeCrtcInfo(crtc);
            }
            XRRFreeScreenResources(resources);
        }
    }
    if (showing)
        return showing;
    if (first)
        return first;
    // Without RandR or any active CRTC, the whole root window stands for the display.
    XWindowAttributes root{};
    if (XGetWindowAttributes(window.display, window.root, &root) == 0)
        return std::nullopt;
    return X11Rect{0, 0, root.width, root.height};
}

void KeepFullScreenStateForLaterManager(const X11Window& window, bool fullScreen)
{
    if (WindowManagerRuns(window))
        return;
    const Atom state = XInternAtom(window.display, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(window.display, "_NET_WM_STATE_FULLSCREEN", False);
    std::vector<Atom> states = StatesOf(window);
    // Erasing first keeps the full-screen atom at most once and leaves every other state as it
    // was.
    std::erase(states, full);
    if (fullScreen)
        states.push_back(full);
    XChangeProperty(window.display, window.window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    XFlush(window.display);
}

void PaintUndrawnPartsBlack(const X11Window& window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(window.display, window.window, &attributes) == 0 || attributes.visual == nullptr)
        return;
    // Black is pixel 0 in the true- and direct-colour visuals of OpenGL windows (SDL fills a
    // direct-colour map with rising ramps, so it has no cell to allocate); other maps are asked.
    unsigned long black = 0;
    // For other visuals a zeroed XColor asks the colormap for red, green and blue all 0.
    if (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) {
        XColor colour{};
        if (XAllocColor(window.display, attributes.colormap, &colour) == 0)
            return;
        black = colour.pixel;
    }
    XSetWindowBackground(window.display, window.window, black);
    XFlush(window.display);
}

std::optional<X11ClientArea> ClientAreaOf(const X11Window& window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(window.display, window.window, &attributes) == 0)
        return std::nullopt;
    // A manager's frame makes the window a child of its own: the place on the screen is the
    // client area's corner taken to the root.
    X11ClientArea area;
    ::Window child = 0;
    // Translating (0, 0) gives the client's corner on the root through any frame the manager put
    // around it.
    if (XTranslateCoordinates(window.display, window.window, window.root, 0, 0, &area.left, &area.top, &child) == 0)
        return std::nullopt;
    area.width = attributes.width;
    area.height = attributes.height;
    // IsUnviewable, a mapped window under an unmapped parent, counts as not viewable.
    area.viewable = attributes.map_state == IsViewable;
    return area;
}

}  // namespace Host
