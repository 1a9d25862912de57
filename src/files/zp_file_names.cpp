/*
 * Tests names by their text alone, without touching the disk, so that a caller can refuse one
 * before joining it to a folder.
 */
#include "files/zp_file_names.h"

#include <cstring>

namespace {

bool IsNameSeparator(char c)
{
    return c == '\\' || c == '/';
}

char LowerNameChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

bool IsNameInsideFolder(const char* name, uint32_t length)
{
    if (!name || length == 0)
        return false;
    if (IsNameSeparator(name[0]))
        return false;
    if (length >= 2 && name[1] == ':')
        return false;
    uint32_t componentStart = 0;
    // The pass at i == length closes the last component, which has no separator after it.
    for (uint32_t i = 0; i <= length; ++i)
    {
        if (i < length)
        {
            auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == 0x7F)
                return false;
            if (!IsNameSeparator(char(c)))
                continue;
        }
        // Only dots that fill a whole component count: "a\...\b" is refused with 3 dots of 3
        // characters, while "..a" passes with 2 of 3.
        uint32_t dots = 0;
        while (componentStart + dots < i && name[componentStart + dots] == '.')
            ++dots;
        if (dots >= 2 && dots == i - componentStart)
            return false;
        componentStart = i + 1;
    }
    return true;
}

bool IsNameInsideFolder(const char* name)
{
    return name && IsNameInsideFolder(name, uint32_t(std::strlen(name)));
}

const char* NameBelowFolder(const char* path, const char* folder)
{
    if (!path || !folder || !*folder || IsNameSeparator(*path) != IsNameSeparator(*folder))
        return nullptr;
    const char* p = path;
    const char* f = folder;
    for (;;)
    {
        while (IsNameSeparator(*f))
            ++f;
        while (IsNameSeparator(*p))
            ++p;
        // The folder's own path gives null, since nothing is left below it.
        if (!*f)
            return *p ? p : nullptr;
        const char* fEnd = f;
        while (*fEnd && !IsNameSeparator(*fEnd))
            ++fEnd;
        const char* pEnd = p;
        while (*pEnd && !IsNameSeparator(*pEnd))
            ++pEnd;
        // Whole components must agree in length, so "C:\Games\x" is not below "C:\Game" (5 against
        // 4). A path that ends before the folder does fails here too.
        if (fEnd - f != pEnd - p)
            return nullptr;
        for (; f < fEnd; ++f, ++p)
            if (LowerNameChar(*f) != LowerNameChar(*p))
                return nullptr;
    }
}
