#pragma once
// The figures the automatic graphics configuration decides by, and where they
// come from: the platform's reading of the machine, or a test's own.

#include <cstdint>
#include <string>

struct AutoConfigFigures
{
    // The first display device's memory as its driver words it ("512 MB").
    std::string displayMemoryText;
    uint64_t physicalMemoryBytes = 0;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
};

// False when the figures cannot be had: the configuration then changes
// nothing but gAutoConfig.
using AutoConfigSource = bool (*)(AutoConfigFigures& figures);
// Null restores the platform's reading.
void SetAutoConfigSource(AutoConfigSource source);

// The platform's display-memory text into the figures; false (the figures
// cannot be had) when it is empty: no display device reported its memory.
bool TakeDisplayMemoryText(const std::string& text, AutoConfigFigures& figures);

// The quality level 0 (strongest) to 3 of a machine.
int32_t AutoConfigLevel(uint32_t videoMegabytes, uint32_t physicalMegabytes);
// The leading decimal integer of a display-memory text, 0 when there is none.
uint32_t LeadingMegabytes(const std::string& text);

// The largest screen side the settings may ask for.
constexpr int32_t kLargestScreenSide = 16384;
// gScreenSizeX and gScreenSizeY as the settings left them, when either side
// lies outside 1 to kLargestScreenSide: both fall back to the desktop size
// (1024 x 768 without one) with a log line. Missing variables are left to the
// graphics service's own default. Runs after the settings files are read.
void CheckScreenSizeSettings();
