/*
 * Fills a sine table during static initialisation, and on demand for a caller whose own
 * initialiser runs earlier.
 */
#include "kernel/math/zp_sintable.h"

#include <cmath>

namespace {
float s_sineTable[ZP_SINE_TABLE_SIZE];
// Set before any constructor runs, so even an early SineTable call reads a valid flag.
bool s_sineTableBuilt = false;

struct SineTableBuilder
{
    SineTableBuilder() { BuildSineTable(); }
};
SineTableBuilder s_sineTableBuilder;
} // namespace

void BuildSineTable()
{
    // Single precision throughout, pi rounded to a float: (i x 16) x (pi / 32768).
    const float step = 3.1415927f / 32768.0f;
    for (int i = 0; i < ZP_SINE_TABLE_SIZE; ++i)
    {
        // For i = 1024 this is 16384 x step, about pi / 2, and the entry is 1.
        float angle = static_cast<float>(i * 16) * step;
        s_sineTable[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    s_sineTableBuilt = true;
}

const float* SineTable()
{
    if (!s_sineTableBuilt)
        BuildSineTable();
    return s_sineTable;
}
