#include "platform/internal/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>

namespace plat {

namespace {

// Xlib's calls, from the library SDL has loaded already; none when it has not.
struct Xlib {
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XChangeProperty) changeProperty = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&XSetIOErrorHandler) setIOErrorHandler = nullptr;
    bool ok = false;
};

Xlib& xlib() {
    static Xlib x = [] {
        Xlib l;
        void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return l;
        l.internAtom = reinterpret_cast<decltype(l.internAtom)>(::dlsym(lib, "XInternAtom"));
        l.changeProperty = reinterpret_cast<decltype(l.changeProperty)>(::dlsym(lib, "XChangeProperty"));
        l.flush = reinterpret_cast<decltype(l.flush)>(::dlsym(lib, "XFlush"));
        l.sync = reinterpret_cast<decltype(l.sync)>(::dlsym(lib, "XSync"));
        l.setErrorHandler = reinterpret_cast<decltype(l.setErrorHandler)>(::dlsym(lib, "XSetErrorHandler"));
        l.setIOErrorHandler = reinterpret_cast<decltype(l.setIOErrorHandler)>(::dlsym(lib, "XSetIOErrorHandler"));
        l.ok = l.internAtom && l.changeProperty && l.flush && l.sync && l.setErrorHandler && l.setIOErrorHandler;
        return l;
    }();
    return x;
}

// One window at a time: what X's handlers, which carry no context, need to know.
Window ourWindow = 0;
bool gone = false;
bool otherErrorTold = false;
X11Window::LostHandler lostHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;

int onError(Display*, XErrorEvent* e) {
    // Requests on a window another client destroyed fail with BadWindow or BadDrawable: the
    // window is gone, which ends the game as a close does.
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && (e->resourceid == ourWindow || gone)) {
        gone = true;
        return 0;
    }
    if (!otherErrorTold) {
        std::fprintf(stderr, "nelavi: the X server refused a request (error %d, request %d)\n", e->error_code,
                     e->request_code);
        otherErrorTold = true;
    }
    return 0;
}

int onIOError(Display*) {
    if (lostHandler) lostHandler();  // does not return
    return 0;
}

}  // namespace

X11Window::X11Window(void* display, unsigned long window) {
    if (!display || !window || !xlib().ok) return;
    display_ = display;
    window_ = window;
    ourWindow = window;
    gone = false;
    xlib().setErrorHandler(onError);
}

X11Window::~X11Window() {
    if (!display_) return;
    // What X still has to say about the window's end (a window another client destroyed
    // cannot be destroyed again) is heard here, while this handler takes it: SDL puts Xlib's
    // own handler back before it closes the display.
    xlib().sync(static_cast<Display*>(display_), False);
    if (lostHandler) xlib().setIOErrorHandler(previousIOHandler);
    lostHandler = nullptr;
}

void X11Window::setTitle(const std::string& utf8) {
    if (!display_ || gone) return;
    auto* d = static_cast<Display*>(display_);
    const Atom type = xlib().internAtom(d, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const int length = static_cast<int>(utf8.size());
    xlib().changeProperty(d, window_, xlib().internAtom(d, "_NET_WM_NAME", False), type, 8, PropModeReplace, bytes,
                          length);
    xlib().changeProperty(d, window_, XA_WM_NAME, type, 8, PropModeReplace, bytes, length);
    xlib().flush(d);
}

bool X11Window::windowGone() const { return gone; }

void X11Window::onConnectionLost(LostHandler handler) {
    if (!display_) return;
    lostHandler = handler;
    previousIOHandler = xlib().setIOErrorHandler(onIOError);
}

}  // namespace plat
