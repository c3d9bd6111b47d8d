#pragma once

// Keys as the key handlers of the main window and the keypads know them: the PC keyboard's virtual-key
// codes, one code per key whatever the shift state (the "1" key is "1" with Shift too).

#include <QKeyEvent>

#include <cstdint>

namespace VK {
constexpr uint16_t Return = 13;
constexpr uint16_t Shift = 0x10;
constexpr uint16_t Control = 0x11;
constexpr uint16_t Menu = 0x12; // Alt
constexpr uint16_t Left = 0x25;
constexpr uint16_t Up = 0x26;
constexpr uint16_t Right = 0x27;
constexpr uint16_t Down = 0x28;
constexpr uint16_t Digit0 = 0x30; // to Digit0 + 9
constexpr uint16_t LetterA = 0x41; // to LetterA + 25
constexpr uint16_t Numpad0 = 0x60; // to Numpad0 + 9
constexpr uint16_t F1 = 0x70;      // to F1 + 11
constexpr uint16_t Scroll = 0x91;
constexpr uint16_t OemPlus = 0xBB; // the "=" and "+" key of the main keyboard
constexpr uint16_t OemComma = 0xBC;
constexpr uint16_t OemMinus = 0xBD; // the "-" and "_" key of the main keyboard
constexpr uint16_t OemPeriod = 0xBE;

constexpr uint16_t Digit(int d) { return uint16_t(Digit0 + d); }
constexpr uint16_t Letter(char c) { return uint16_t(LetterA + (c - 'A')); }
constexpr uint16_t Function(int n) { return uint16_t(F1 + n - 1); }
} // namespace VK

// The virtual-key code of a Qt key with its modifiers (a US keyboard's shifted symbols give their
// key's code); 0 for a key without one.
uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
inline uint16_t VirtualKeyOf(const QKeyEvent& event) { return VirtualKeyOf(event.key(), event.modifiers()); }
