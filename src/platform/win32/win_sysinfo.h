#pragma once
// What the machine says about itself for the automatic graphics
// configuration: the first display device's memory as a text ("512 MB") and
// the total physical memory.

#include <cstdint>
#include <string>

// The video memory of the first DRM card that reports one, as "<N> MB";
// empty when no card reports its memory.
std::string ReadDisplayMemoryText();
// MemTotal of /proc/meminfo in bytes; 0 when it cannot be read.
uint64_t ReadPhysicalMemoryBytes();

// The parsers behind them, for any text of those files.
uint64_t ParseMemTotalBytes(const std::string& meminfo);
std::string DisplayMemoryTextFromBytes(uint64_t bytes);
