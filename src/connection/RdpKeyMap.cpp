/*
 * Turns Qt key events into RDP scan codes and reads the X lock-key indicators. scanCodeFor tries
 * the physical X keycode first, through winpr's keycode-to-virtual-key and
 * virtual-key-to-scan-code lookups. It falls back to the Qt key, looked up in two tables built
 * once from the row arrays below, searching the keypad table first when the event carries the
 * keypad modifier. lockKeyFlags turns the X keyboard's indicator bits into FreeRDP keyboard sync
 * flags.
 */
#include "RdpKeyMap.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <freerdp/input.h>
#include <freerdp/scancode.h>
#include <winpr/input.h>

#include <unordered_map>

namespace {

// One table row: a Qt key code and the scan code it presses; several Qt keys may share one scan
// code.
struct KeyRow {
    int key;
    std::uint32_t scanCode;
};

// US layout: every Qt key a keyboard produces, shifted symbols included, so that Shift+1 (which
// Qt reports as Key_Exclam) still presses the "1" key on the server.
constexpr KeyRow mainKeys[] = {
    {Qt::Key_Escape, RDP_SCANCODE_ESCAPE},
    {Qt::Key_1, RDP_SCANCODE_KEY_1},
    {Qt::Key_Exclam, RDP_SCANCODE_KEY_1},
    {Qt::Key_2, RDP_SCANCODE_KEY_2},
    {Qt::Key_At, RDP_SCANCODE_KEY_2},
    {Qt::Key_3, RDP_SCANCODE_KEY_3},
    {Qt::Key_NumberSign, RDP_SCANCODE_KEY_3},
    {Qt::Key_4, RDP_SCANCODE_KEY_4},
    {Qt::Key_Dollar, RDP_SCANCODE_KEY_4},
    {Qt::Key_5, RDP_SCANCODE_KEY_5},
    {Qt::Key_Percent, RDP_SCANCODE_KEY_5},
    {Qt::Key_6, RDP_SCANCODE_KEY_6},
    {Qt::Key_AsciiCircum, RDP_SCANCODE_KEY_6},
    {Qt::Key_7, RDP_SCANCODE_KEY_7},
    {Qt::Key_Ampersand, RDP_SCANCODE_KEY_7},
    {Qt::Key_8, RDP_SCANCODE_KEY_8},
    {Qt::Key_Asterisk, RDP_SCANCODE_KEY_8},
    {Qt::Key_9, RDP_SCANCODE_KEY_9},
    {Qt::Key_ParenLeft, RDP_SCANCODE_KEY_9},
    {Qt::Key_0, RDP_SCANCODE_KEY_0},
    {Qt::Key_ParenRight, RDP_SCANCODE_KEY_0},
    {Qt::Key_Minus, RDP_SCANCODE_OEM_MINUS},
    {Qt::Key_Underscore, RDP_SCANCODE_OEM_MINUS},
    {Qt::Key_Equal, RDP_SCANCODE_OEM_PLUS},
    {Qt::Key_Plus, RDP_SCANCODE_OEM_PLUS},
    {Qt::Key_Backspace, RDP_SCANCODE_BACKSPACE},
    {Qt::Key_Tab, RDP_SCANCODE_TAB},
    {Qt::Key_Backtab, RDP_SCANCODE_TAB},
    {Qt::Key_Q, RDP_SCANCODE_KEY_Q},
    {Qt::Key_W, RDP_SCANCODE_KEY_W},
    {Qt::Key_E, RDP_SCANCODE_KEY_E},
    {Qt::Key_R, RDP_SCANCODE_KEY_R},
    {Qt::Key_T, RDP_SCANCODE_KEY_T},
    {Qt::Key_Y, RDP_SCANCODE_KEY_Y},
    {Qt::Key_U, RDP_SCANCODE_KEY_U},
    {Qt::Key_I, RDP_SCANCODE_KEY_I},
    {Qt::Key_O, RDP_SCANCODE_KEY_O},
    {Qt::Key_P, RDP_SCANCODE_KEY_P},
    {Qt::Key_BracketLeft, RDP_SCANCODE_OEM_4},
    {Qt::Key_BraceLeft, RDP_SCANCODE_OEM_4},
    {Qt::Key_BracketRight, RDP_SCANCODE_OEM_6},
    {Qt::Key_BraceRight, RDP_SCANCODE_OEM_6},
    {Qt::Key_Return, RDP_SCANCODE_RETURN},
    {Qt::Key_Control, RDP_SCANCODE_LCONTROL},
    {Qt::Key_A, RDP_SCANCODE_KEY_A},
    {Qt::Key_S, RDP_SCANCODE_KEY_S},
    {Qt::Key_D, RDP_SCANCODE_KEY_D},
    {Qt::Key_F, RDP_SCANCODE_KEY_F},
    {Qt::Key_G, RDP_SCANCODE_KEY_G},
    {Qt::Key_H, RDP_SCANCODE_KEY_H},
    {Qt::Key_J, RDP_SCANCODE_KEY_J},
    {Qt::Key_K, RDP_SCANCODE_KEY_K},
    {Qt::Key_L, RDP_SCANCODE_KEY_L},
    {Qt::Key_Semicolon, RDP_SCANCODE_OEM_1},
    {Qt::Key_Colon, RDP_SCANCODE_OEM_1},
    {Qt::Key_Apostrophe, RDP_SCANCODE_OEM_7},
    {Qt::Key_QuoteDbl, RDP_SCANCODE_OEM_7},
    {Qt::Key_QuoteLeft, RDP_SCANCODE_OEM_3},
    {Qt::Key_AsciiTilde, RDP_SCANCODE_OEM_3},
    {Qt::Key_Shift, RDP_SCANCODE_LSHIFT},
    {Qt::Key_Backslash, RDP_SCANCODE_OEM_5},
    {Qt::Key_Bar, RDP_SCANCODE_OEM_5},
    {Qt::Key_Z, RDP_SCANCODE_KEY_Z},
    {Qt::Key_X, RDP_SCANCODE_KEY_X},
    {Qt::Key_C, RDP_SCANCODE_KEY_C},
    {Qt::Key_V, RDP_SCANCODE_KEY_V},
    {Qt::Key_B, RDP_SCANCODE_KEY_B},
    {Qt::Key_N, RDP_SCANCODE_KEY_N},
    {Qt::Key_M, RDP_SCANCODE_KEY_M},
    {Qt::Key_Comma, RDP_SCANCODE_OEM_COMMA},
    {Qt::Key_Less, RDP_SCANCODE_OEM_COMMA},
    {Qt::Key_Period, RDP_SCANCODE_OEM_PERIOD},
    {Qt::Key_Greater, RDP_SCANCODE_OEM_PERIOD},
    {Qt::Key_Slash, RDP_SCANCODE_OEM_2},
    {Qt::Key_Question, RDP_SCANCODE_OEM_2},
    {Qt::Key_Alt, RDP_SCANCODE_LMENU},
    {Qt::Key_AltGr, RDP_SCANCODE_RMENU},
    {Qt::Key_Space, RDP_SCANCODE_SPACE},
    {Qt::Key_CapsLock, RDP_SCANCODE_CAPSLOCK},
    {Qt::Key_F1, RDP_SCANCODE_F1},
    {Qt::Key_F2, RDP_SCANCODE_F2},
    {Qt::Key_F3, RDP_SCANCODE_F3},
    {Qt::Key_F4, RDP_SCANCODE_F4},
    {Qt::Key_F5, RDP_SCANCODE_F5},
    {Qt::Key_F6, RDP_SCANCODE_F6},
    {Qt::Key_F7, RDP_SCANCODE_F7},
    {Qt::Key_F8, RDP_SCANCODE_F8},
    {Qt::Key_F9, RDP_SCANCODE_F9},
    {Qt::Key_F10, RDP_SCANCODE_F10},
    {Qt::Key_F11, RDP_SCANCODE_F11},
    {Qt::Key_F12, RDP_SCANCODE_F12},
    {Qt::Key_NumLock, RDP_SCANCODE_NUMLOCK},
    {Qt::Key_ScrollLock, RDP_SCANCODE_SCROLLLOCK},
    {Qt::Key_Print, RDP_SCANCODE_PRINTSCREEN},
    {Qt::Key_Pause, RDP_SCANCODE_PAUSE},
    {Qt::Key_Home, RDP_SCANCODE_HOME},
    {Qt::Key_Up, RDP_SCANCODE_UP},
    {Qt::Key_PageUp, RDP_SCANCODE_PRIOR},
    {Qt::Key_Left, RDP_SCANCODE_LEFT},
    {Qt::Key_Right, RDP_SCANCODE_RIGHT},
    {Qt::Key_End, RDP_SCANCODE_END},
    {Qt::Key_Down, RDP_SCANCODE_DOWN},
    {Qt::Key_PageDown, RDP_SCANCODE_NEXT},
    {Qt::Key_Insert, RDP_SCANCODE_INSERT},
    {Qt::Key_Delete, RDP_SCANCODE_DELETE},
    {Qt::Key_Meta, RDP_SCANCODE_LWIN},
    {Qt::Key_Super_L, RDP_SCANCODE_LWIN},
    {Qt::Key_Super_R, RDP_SCANCODE_RWIN},
    {Qt::Key_Menu, RDP_SCANCODE_APPS},
};

// The same Qt keys arrive with the keypad modifier when typed on the number block.
constexpr KeyRow keypadKeys[] = {
    {Qt::Key_0, RDP_SCANCODE_NUMPAD0},        {Qt::Key_1, RDP_SCANCODE_NUMPAD1},
    {Qt::Key_2, RDP_SCANCODE_NUMPAD2},        {Qt::Key_3, RDP_SCANCODE_NUMPAD3},
    {Qt::Key_4, RDP_SCANCODE_NUMPAD4},        {Qt::Key_5, RDP_SCANCODE_NUMPAD5},
    {Qt::Key_6, RDP_SCANCODE_NUMPAD6},        {Qt::Key_7, RDP_SCANCODE_NUMPAD7},
    {Qt::Key_8, RDP_SCANCODE_NUMPAD8},        {Qt::Key_9, RDP_SCANCODE_NUMPAD9},
    {Qt::Key_Insert, RDP_SCANCODE_NUMPAD0},   {Qt::Key_End, RDP_SCANCODE_NUMPAD1},
    {Qt::Key_Down, RDP_SCANCODE_NUMPAD2},     {Qt::Key_PageDown, RDP_SCANCODE_NUMPAD3},
    {Qt::Key_Left, RDP_SCANCODE_NUMPAD4},     {Qt::Key_Clear, RDP_SCANCODE_NUMPAD5},
    {Qt::Key_Right, RDP_SCANCODE_NUMPAD6},    {Qt::Key_Home, RDP_SCANCODE_NUMPAD7},
    {Qt::Key_Up, RDP_SCANCODE_NUMPAD8},       {Qt::Key_PageUp, RDP_SCANCODE_NUMPAD9},
    {Qt::Key_Period, RDP_SCANCODE_DECIMAL},   {Qt::Key_Delete, RDP_SCANCODE_DECIMAL},
    {Qt::Key_Comma, RDP_SCANCODE_DECIMAL},    {Qt::Key_Plus, RDP_SCANCODE_ADD},
    {Qt::Key_Minus, RDP_SCANCODE_SUBTRACT},   {Qt::Key_Asterisk, RDP_SCANCODE_MULTIPLY},
    {Qt::Key_Slash, RDP_SCANCODE_DIVIDE},     {Qt::Key_Enter, RDP_SCANCODE_RETURN_KP},
    {Qt::Key_Return, RDP_SCANCODE_RETURN_KP}, {Qt::Key_NumLock, RDP_SCANCODE_NUMLOCK},
};

// Builds a hash map from a row array whose size is deduced from its type; emplace keeps the first
// row if a key repeats.
template <std::size_t N> std::unordered_map<int, std::uint32_t> makeTable(const KeyRow (&rows)[N]) {
    std::unordered_map<int, std::uint32_t> table;
    for (const KeyRow& row : rows)
        table.emplace(row.key, row.scanCode);
    return table;
}

} // namespace

// Returns 0 when neither route knows the key; on platforms other than xcb the Qt key and the
// keypad modifier alone decide.
std::uint32_t RdpKeyMap::scanCodeFor(const QKeyEvent& event) {
    // A keycode is the physical key, so any local layout types what the server's layout says.
    // Only the X platform reports keycodes in that numbering.
    if (event.nativeScanCode() != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Zero means the keycode has no known virtual key; the Qt key is then tried instead of
        // giving up.
        std::uint32_t scanCode = scanCodeForX11Keycode(event.nativeScanCode());
        if (scanCode != 0)
            return scanCode;
    }
    return scanCodeForQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// Two steps: the evdev keycode becomes a virtual-key code, and that virtual key becomes the scan
// code handed back.
std::uint32_t RdpKeyMap::scanCodeForX11Keycode(std::uint32_t keycode) {
    DWORD virtualKey = GetVirtualKeyCodeFromKeycode(keycode, KEYCODE_TYPE_EVDEV);
    // No virtual key for this keycode, so 0 lets scanCodeFor fall back to the Qt key.
    if (virtualKey == 0)
        return 0;
    return GetVirtualScanCodeFromVirtualKeyCode(virtualKey, 4);
}

// Both tables are function-local statics, built on the first call. Examples: Key_1 with the keypad
// flag gives NUMPAD1 and without it KEY_1; Key_Exclam with the flag is absent from the keypad
// table and falls through to the main table, giving KEY_1.
std::uint32_t RdpKeyMap::scanCodeForQtKey(int key, bool keypad) {
    static const auto mainTable = makeTable(mainKeys);
    static const auto keypadTable = makeTable(keypadKeys);
    if (keypad) {
        auto it = keypadTable.find(key);
        if (it != keypadTable.end())
            return it->second;
    }
    auto it = mainTable.find(key);
    if (it != mainTable.end())
        return it->second;
    // Key_Enter is absent from the main table, so Enter without the keypad modifier still maps to
    // the keypad Return scan code.
    if (key == Qt::Key_Enter)
        return RDP_SCANCODE_RETURN_KP;
    // 0 tells the caller that no scan code is known for this key.
    return 0;
}

// Last in this file: the X headers define macros that clash with Qt's names.
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>

// Returns 0 whenever the state cannot be read: no application object, a platform other than X, no
// display, or a failing Xkb call.
std::uint32_t RdpKeyMap::lockKeyFlags() {
    // nativeInterface gives null unless the application runs on the X platform.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return 0;
    unsigned int indicators = 0;
    // Fills indicators with one bit per lit indicator of the core keyboard.
    if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &indicators) != Success)
        return 0;
    // The core keyboard's indicators, in the X server's standard order.
    std::uint32_t flags = 0;
    // Example: indicators 0x3 yields the caps-lock and num-lock flags, and scroll lock stays
    // clear.
    if (indicators & 0x1)
        flags |= KBD_SYNC_CAPS_LOCK;
    if (indicators & 0x2)
        flags |= KBD_SYNC_NUM_LOCK;
    if (indicators & 0x4)
        flags |= KBD_SYNC_SCROLL_LOCK;
    return flags;
}
