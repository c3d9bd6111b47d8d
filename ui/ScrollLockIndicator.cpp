/*
 * Reads and sets the keyboard's Scroll Lock LED over an X connection. The factory opens the
 * connection, checks that the indicator exists and passes both to the indicator object, which
 * closes the connection when destroyed.
 */
#include "ScrollLockIndicator.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

class X11ScrollLockIndicator : public UScrollLockIndicator {
public:
    X11ScrollLockIndicator(Display* display, Atom name) : display_(display), name_(name) {}
    ~X11ScrollLockIndicator() override { XCloseDisplay(display_); }
    X11ScrollLockIndicator(const X11ScrollLockIndicator&) = delete;
    X11ScrollLockIndicator& operator=(const X11ScrollLockIndicator&) = delete;

    bool Read(bool& on) override {
        Bool state = False;
        if (!XkbGetNamedIndicator(display_, name_, nullptr, &state, nullptr, nullptr)) return false;
        on = state != False;
        return true;
    }

    Change Set(bool on) override {
        if (!XkbSetNamedIndicator(display_, name_, True, on ? True : False, False, nullptr)) return Change::Failed;
        // The request is flushed and handled by the server before the state is read back, so
        // success is reported only when the LED shows the wanted state.
        XSync(display_, False);
        bool now = !on;
        return Read(now) && now == on ? Change::Set : Change::Failed;
    }

private:
    Display* display_;
    Atom name_;
};

} // namespace

std::unique_ptr<UScrollLockIndicator> MakeX11ScrollLockIndicator() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    // A connection of its own, so that the LED does not depend on how Qt talks to the server.
    int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    Display* display = XkbOpenDisplay(nullptr, nullptr, nullptr, &major, &minor, &reason);
    if (display == nullptr) return nullptr;
    const Atom name = XInternAtom(display, "Scroll Lock", False);
    // XInternAtom creates a missing name, so a valid atom does not prove there is an indicator;
    // this query does. On failure nothing owns the connection yet, hence the explicit close.
    if (!XkbGetNamedIndicator(display, name, nullptr, nullptr, nullptr, nullptr)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11ScrollLockIndicator>(display, name);
}
