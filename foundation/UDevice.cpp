/*
 * Routes a string to the 8-bit or 16-bit write by content.
 */
#include "UDevice.h"

bool UDevice::WriteString(const UString& text) {
    if (text.HasNonAscii()) return WriteWide(text.WideText());
    return WriteChars(text.NarrowText());
}
