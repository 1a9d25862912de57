// Window texts read and written as numbers. Reads never fail: a missing,
// empty or malformed text (anything the conversion does not consume whole)
// gives the default. Numbers have the platform's 32-bit widths: a read out of
// range is clamped as its 32-bit conversion does.

#include "gui/gui_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ValidRadix(int32_t radix)
{
    return radix == 0 || (radix >= 2 && radix <= 36);
}

// The window's text, or empty for a dead index.
std::string TextOf(IGUI& gui, int32_t index)
{
    CString text;
    gui.GetTextByIndex(index, &text);
    return text.GetText();
}

// Digits of a magnitude in the radix (2 to 36), lowercase.
std::string Digits(uint32_t value, int32_t radix)
{
    std::string out;
    do
    {
        uint32_t digit = value % uint32_t(radix);
        out.insert(out.begin(), char(digit < 10 ? '0' + digit : 'a' + digit - 10));
        value /= uint32_t(radix);
    } while (value);
    return out;
}

} // namespace

int32_t GuiManager::GetTextAsIntByIndex(int32_t index, int32_t defaultValue, int32_t radix)
{
    std::string text = TextOf(*this, index);
    if (text.empty() || !ValidRadix(radix))
        return defaultValue;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, radix);
    if (*end != 0)
        return defaultValue;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

uint32_t GuiManager::GetTextAsUIntByIndex(int32_t index, uint32_t defaultValue, int32_t radix)
{
    std::string text = TextOf(*this, index);
    if (text.empty() || !ValidRadix(radix))
        return defaultValue;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, radix);
    if (*end != 0)
        return defaultValue;
    bool negative = text.find('-') != std::string::npos;
    if (!negative && (errno == ERANGE || value > UINT32_MAX))
        return UINT32_MAX;
    if (negative)
    {
        // "-N" is the 32-bit negation of N; a magnitude past 32 bits is out of range.
        unsigned long long magnitude = 0ull - value;
        if (errno == ERANGE || magnitude > UINT32_MAX)
            return UINT32_MAX;
        return uint32_t(0u - uint32_t(magnitude));
    }
    return uint32_t(value);
}

double GuiManager::GetTextAsFloatByIndex(int32_t index, double defaultValue)
{
    std::string text = TextOf(*this, index);
    if (text.empty())
        return defaultValue;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return *end == 0 ? value : defaultValue;
}

void GuiManager::SetTextIntByIndex(int32_t index, int32_t value, int32_t radix)
{
    if (radix < 2 || radix > 36)
        return;
    // As the C run time's ltoa: a sign only in radix 10, else the bits.
    std::string text = (radix == 10 && value < 0) ? "-" + Digits(0u - uint32_t(value), 10)
                                                  : Digits(uint32_t(value), radix);
    SetTextByIndex(index, text.c_str());
}

void GuiManager::SetTextUIntByIndex(int32_t index, uint32_t value, int32_t radix)
{
    if (radix < 2 || radix > 36)
        return;
    SetTextByIndex(index, Digits(value, radix).c_str());
}

void GuiManager::SetTextFloatByIndex(int32_t index, double value)
{
    // The whole "%f" form: the largest double has 309 digits before the
    // point, so 1e300 needs far more than the usual 128 bytes.
    char buffer[1 + 309 + 1 + 6 + 1 + 8];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    SetTextByIndex(index, buffer);
}

int32_t GuiManager::GetTextAsInt(const ZPUID* uid, int32_t defaultValue, int32_t radix)
{
    return GetTextAsIntByIndex(GetWindowIndex(uid), defaultValue, radix);
}
uint32_t GuiManager::GetTextAsUInt(const ZPUID* uid, uint32_t defaultValue, int32_t radix)
{
    return GetTextAsUIntByIndex(GetWindowIndex(uid), defaultValue, radix);
}
double GuiManager::GetTextAsFloat(const ZPUID* uid, double defaultValue)
{
    return GetTextAsFloatByIndex(GetWindowIndex(uid), defaultValue);
}
void GuiManager::SetTextInt(const ZPUID* uid, int32_t value, int32_t radix)
{
    SetTextIntByIndex(GetWindowIndex(uid), value, radix);
}
void GuiManager::SetTextUInt(const ZPUID* uid, uint32_t value, int32_t radix)
{
    SetTextUIntByIndex(GetWindowIndex(uid), value, radix);
}
void GuiManager::SetTextFloat(const ZPUID* uid, double value)
{
    SetTextFloatByIndex(GetWindowIndex(uid), value);
}
