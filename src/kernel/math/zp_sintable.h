#pragma once
// 4096 precomputed sines for code that trades precision for speed:
// entry i = sin(i x 2 pi / 4096).

constexpr int ZP_SINE_TABLE_SIZE = 4096;

// Fills the table; run during static initialisation, harmless to repeat.
void BuildSineTable();
// The table, built on first use if static initialisation has not reached it yet.
const float* SineTable();
