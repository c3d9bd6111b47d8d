/*
 * Translates Qt key values into virtual-key codes, trying the contiguous ranges first, then the
 * shifted digits, then a switch for single keys.
 */
#include "VirtualKeys.h"

uint16_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Both ranges are contiguous, so the distance from Key_0 carries over: 5 gives 0x35 on the
    // main row and 0x65 on the keypad.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint16_t((keypad ? VK::Numpad0 : VK::Digit0) + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint16_t(VK::LetterA + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return uint16_t(VK::F1 + (key - Qt::Key_F1));
    // The shifted digit row of a US keyboard.
    static constexpr int shiftedDigits[10] = {Qt::Key_ParenRight, Qt::Key_Exclam,     Qt::Key_At,
                                              Qt::Key_NumberSign, Qt::Key_Dollar,     Qt::Key_Percent,
                                              Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,
                                              Qt::Key_ParenLeft};
    // The array index is the digit whose key bears the symbol: Key_Percent sits at 5 and gives
    // 0x35. Keypad keys skip this, so a keypad asterisk ends as 0.
    if (!keypad)
        for (int d = 0; d < 10; ++d)
            if (key == shiftedDigits[d]) return VK::Digit(d);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK::Return;
    case Qt::Key_Shift: return VK::Shift;
    case Qt::Key_Control: return VK::Control;
    case Qt::Key_Alt: return VK::Menu;
    case Qt::Key_Left: return VK::Left;
    case Qt::Key_Up: return VK::Up;
    case Qt::Key_Right: return VK::Right;
    case Qt::Key_Down: return VK::Down;
    case Qt::Key_ScrollLock: return VK::Scroll;
    case Qt::Key_Equal: return VK::OemPlus;
    // Plus, minus and period exist on both key blocks, so the keypad modifier decides which code
    // they get.
    case Qt::Key_Plus: return keypad ? uint16_t(0x6B) : VK::OemPlus;
    case Qt::Key_Minus: return keypad ? uint16_t(0x6D) : VK::OemMinus;
    case Qt::Key_Underscore: return VK::OemMinus;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK::OemComma;
    case Qt::Key_Period: return keypad ? uint16_t(0x6E) : VK::OemPeriod;
    case Qt::Key_Greater: return VK::OemPeriod;
    default: return 0;
    }
}
