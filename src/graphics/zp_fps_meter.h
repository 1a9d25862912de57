#pragma once
// The frame-rate meter: F10 (with the debug keys) toggles it; while on, the
// main loop measures every frame with the performance counter and the
// average of 16 frames is drawn with one decimal at (8, 8) in the font
// "Linotype_32_border".

#include <cstdint>

class ZP_FONTX;

// The meter's state; the process keeps one, tests make their own.
struct FpsMeter
{
    static constexpr uint32_t kFrames = 16;

    uint64_t frequency = 1;
    char text[64] = {};
    uint64_t durations[kFrames] = {};
    uint32_t next = 0;
    uint64_t previous = 0;
    bool visible = false;
    bool latch = true;
    ZP_FONTX* font = nullptr;

    void Init(uint64_t counterFrequency);
    // One frame: keyDown is the F10 state, counter the counter's reading.
    // showFont makes the font the first time the meter is switched on.
    void Update(bool keyDown, uint64_t counter);
    void Show();
    void Draw();
};

// The process's meter.
FpsMeter& GetFpsMeter();
void FpsMeterInit();
void FpsMeterUpdate();
void FpsMeterShow();
void FpsMeterDraw();
// Forgets the font (the graphics service destroys its fonts).
void FpsMeterShutdown();

// The meter's text for 16 frames of `duration` ticks at `frequency` ticks
// per second.
void FpsMeterFormat(uint64_t frequency, uint64_t sum, char* out, uint32_t size);
