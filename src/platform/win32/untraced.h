#pragma once
// Marks a function whose comparisons look at what the machine, the process or
// the file system says (process ids, counters, device and inode numbers,
// change times), never at what a program's input says. In a coverage-guided
// run (the fuzz targets) every traced comparison hands its two values to the
// fuzzer, which writes them into later inputs; these values differ from run
// to run, so such a function carries no coverage instrumentation and is never
// inlined into code that does.

#if defined(__clang__)
#define ZP_UNTRACED __attribute__((noinline, no_sanitize("coverage")))
#else
#define ZP_UNTRACED
#endif
