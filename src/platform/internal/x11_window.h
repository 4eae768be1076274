// What the window backend does through X itself where SDL falls short: the title in both of
// the window's name properties as UTF-8, and X's own errors taken as the program's events
// (the window destroyed by another client, the X server gone) instead of a dump on stderr and
// exit code 1. Does nothing where the window is not an X window (Wayland, say).
#pragma once

#include <string>

struct SDL_Window;

namespace plat {

class X11Window {
public:
    // `display` and `window` as SDL's window information gives them (both null: no X).
    X11Window(void* display, unsigned long window);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;
    bool active() const { return display_ != nullptr; }
    // Sets _NET_WM_NAME and WM_NAME to `utf8`, both of type UTF8_STRING.
    void setTitle(const std::string& utf8);
    // Whether X said the window is gone (another client destroyed it).
    bool windowGone() const;
    // Called, once, when the connection to the X server is lost; it must not return.
    using LostHandler = void (*)();
    void onConnectionLost(LostHandler handler);

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace plat
