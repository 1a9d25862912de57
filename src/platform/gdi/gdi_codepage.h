#pragma once
// Text conversions inside the GDI layer.

#include <cstddef>
#include <string>

namespace gdi {

// A Windows-1252 text as UTF-8.
std::string AnsiToUtf8(const char* text, size_t length);

} // namespace gdi
