#pragma once

#include <cstdint>

class QKeyEvent;

// Turns a key of this machine into the RDP scan code the server expects (the KBDEXT flag is
// part of the value, as in FreeRDP's RDP_SCANCODE_* constants). 0 means "no such key".
class RdpKeyMap {
public:
    // The key's physical position when the platform reports one (an X keycode), otherwise its
    // Qt key on a US layout.
    static std::uint32_t scanCodeFor(const QKeyEvent& event);

    // An X server keycode (evdev numbering, as every current X server uses).
    static std::uint32_t scanCodeForX11Keycode(std::uint32_t keycode);

    // Where the platform gives no keycode (offscreen, Wayland without one): the Qt key,
    // shifted symbols included; keypad keys when keypad is true.
    static std::uint32_t scanCodeForQtKey(int key, bool keypad);

    // The local Caps, Num and Scroll Lock state as RDP synchronize flags (0 where the
    // platform does not tell).
    static std::uint32_t lockKeyFlags();
};
