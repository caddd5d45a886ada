// Whether the Wayland compositor SDL would use offers a seat. SDL 2.26's wayland driver crashes while
// starting on a compositor without one (weston's headless backend), so it is asked first: one round trip.
#include <wayland-client.h>

#include <cstring>

#include "platform/win/WindowImpl.h"

namespace platform::win {
namespace {

void Global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kListener{Global, GlobalRemove};

}  // namespace

WaylandSeat AskWaylandForSeat() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return WaylandSeat::NoCompositor;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) return WaylandSeat::NoCompositor;
    return seat ? WaylandSeat::Present : WaylandSeat::Missing;
}

}  // namespace platform::win
