// An X server of the test's own (Xvfb) and a client of it: find top-level windows by name, grab their pixels
// and type keys into them. Xlib stays inside XScreen.cpp: its macros clash with the Win32 names.
#pragma once
#include <functional>
#include <string>

#include <sys/types.h>

#include "host/gfx/ReadBack.h"

class XServer {
public:
    // Starts Xvfb with one screen of `size` ("1280x1024") at 24 bits on a free display.
    explicit XServer(const char* size = "1280x1024");
    ~XServer();   // stops it
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool Running() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;   // ":N"
};

class XScreen {
public:
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    bool Connected() const { return m_display != nullptr; }

    // A viewable top-level window whose name satisfies `match`, waiting up to `seconds`; 0 if none came.
    unsigned long WaitForWindow(const std::function<bool(const std::string&)>& match, double seconds);
    std::string NameOf(unsigned long window);
    // Place on the screen and size of the window's contents.
    bool Geometry(unsigned long window, int* x, int* y, int* width, int* height);
    // The window's pixels as the screen shows them.
    bool Grab(unsigned long window, host::gfx::Image* image);
    // Gives the window the keyboard and presses and releases a key ("Return", "Escape", ...).
    void PressKey(unsigned long window, const char* keysym);
    // Moves the pointer to (x, y) of the window's contents and clicks the left button there.
    void Click(unsigned long window, int x, int y);

private:
    void* m_display = nullptr;
};
