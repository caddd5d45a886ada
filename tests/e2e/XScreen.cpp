/*
 * Starts a private Xvfb process and acts as an X client of it, so that tests can find, read and
 * operate another program's windows. XServer forks the server and learns its display number
 * through a pipe; that string is what an XScreen is opened with. XScreen then polls for a window
 * by name, and the id it returns is what the grabbing, key and click methods take. Input is sent
 * as synthetic events, with a sync and a short pause between steps.
 */
#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

Display* D(void* p) { return static_cast<Display*>(p); }

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// A window may go while the test still talks to it (the dialog ends on the key press): not an error here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// On failure m_display stays empty, which is what Running() tests.
XServer::XServer(const char* size) {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // The pipe's write end stays open across exec, so Xvfb can be given it by number. The size
        // gains its depth here: "1280x1024" becomes "1280x1024x24".
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::string(size) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a child that dies early leaves no writer: read then returns 0
    // and the loop below ends at once instead of waiting out the timeout.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 20 seconds apply to each byte, not to the whole number.
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

XServer::~XServer() {
    // Signalling pid -1 would reach every process the user may signal, so a failed start must
    // return here.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

XScreen::XScreen(const std::string& display) {
    // Xlib's default handler ends the process on a protocol error. The handler is process-wide,
    // not per display.
    XSetErrorHandler(IgnoreErrors);
    m_display = XOpenDisplay(display.c_str());
}

XScreen::~XScreen() {
    if (m_display) XCloseDisplay(D(m_display));
}

// Empty when the window has no name or is already gone.
std::string XScreen::NameOf(unsigned long window) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(D(m_display), window, &name) && name) result = name;
    if (name) XFree(name);
    return result;
}

unsigned long XScreen::WaitForWindow(const std::function<bool(const std::string&)>& match, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Only direct children of the root are searched, and the first match in the server's
        // bottom-to-top order wins.
        Window root = DefaultRootWindow(D(m_display)), parent = 0, *children = nullptr;
        unsigned count = 0;
        unsigned long found = 0;
        if (XQueryTree(D(m_display), root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(D(m_display), children[i], &a) && a.map_state == IsViewable &&
                    match(NameOf(children[i])))
                    found = children[i];
            }
            if (children) XFree(children);
        }
        if (found) return found;
        Pause();
    }
    return 0;
}

bool XScreen::Geometry(unsigned long window, int* x, int* y, int* width, int* height) {
    XWindowAttributes a;
    Window child = 0;
    if (!XGetWindowAttributes(D(m_display), window, &a)) return false;
    // The attributes' own x and y are relative to the parent, so the window's origin is translated
    // to the root instead.
    if (!XTranslateCoordinates(D(m_display), window, DefaultRootWindow(D(m_display)), 0, 0, x, y, &child)) return false;
    *width = a.width;
    *height = a.height;
    return true;
}

bool XScreen::Grab(unsigned long window, host::gfx::Image* image) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(D(m_display), window, &a)) return false;
    // Fails if the window is unmapped or reaches past the screen's edge.
    XImage* x = XGetImage(D(m_display), window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                          AllPlanes, ZPixmap);
    if (!x) return false;
    image->width = static_cast<UINT>(a.width);
    image->height = static_cast<UINT>(a.height);
    image->pixels.resize(static_cast<std::size_t>(a.width) * a.height);
    // Alpha is forced to opaque: a pixel 0x00336699 is stored as 0xFF336699.
    for (int y = 0; y < a.height; ++y)
        for (int i = 0; i < a.width; ++i)
            image->pixels[static_cast<std::size_t>(y) * a.width + i] = 0xFF000000u | (XGetPixel(x, i, y) & 0xFFFFFFu);
    XDestroyImage(x);
    return true;
}

void XScreen::PressKey(unsigned long window, const char* keysym) {
    Display* d = D(m_display);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    // XSync waits for the server only; the pause gives the program time to handle the focus change
    // before the key arrives.
    Pause();
    XKeyEvent e{};
    e.display = d;
    e.window = window;
    e.root = DefaultRootWindow(d);
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = e.y = e.x_root = e.y_root = 1;
    e.same_screen = True;
    // The event carries a keycode, so the name is looked up in the server's current keyboard
    // mapping.
    e.keycode = XKeysymToKeycode(d, XStringToKeysym(keysym));
    e.type = KeyPress;
    XSendEvent(d, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    XSync(d, False);
    Pause();
    e.type = KeyRelease;
    XSendEvent(d, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XSync(d, False);
}

void XScreen::Click(unsigned long window, int x, int y) {
    Display* d = D(m_display);
    XWarpPointer(d, None, window, 0, 0, 0, 0, x, y);   // a real motion: the program sees where the pointer is
    XSync(d, False);
    Pause();
    XButtonEvent e{};
    e.display = d;
    e.window = window;
    e.root = DefaultRootWindow(d);
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = x;
    e.y = y;
    e.same_screen = True;
    e.button = Button1;
    e.type = ButtonPress;
    XSendEvent(d, window, True, ButtonPressMask, reinterpret_cast<XEvent*>(&e));
    XSync(d, False);
    Pause();
    e.type = ButtonRelease;
    // An event's state describes the moment just before it: the button is down at release, but was
    // not at press.
    e.state = Button1Mask;
    XSendEvent(d, window, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&e));
    XSync(d, False);
}
