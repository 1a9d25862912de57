// zptool gfx: the frame-rate meter's text, and the "text" scene: both font
// kinds, the wrap modes, kerning, a fraction, an outlined font and the meter.

#include "zptool_gfx_text.h"

#include "graphics/zp_font.h"
#include "graphics/zp_fps_meter.h"
#include "graphics/zp_graphics.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

// Only a whole decimal number passes: from_chars takes no leading space or sign, reports a value
// too large for 64 bits through error, and stops at the first other character, so "12x" fails
// because end is not last. Zero is accepted.
bool ParseCount(const std::string& text, uint64_t& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, out);
    return !text.empty() && error == std::errc() && end == last;
}

// 16 frames of `duration` ticks after the meter was switched on.
void RunMeter(FpsMeter& meter, uint64_t frequency, uint64_t duration)
{
    meter.Init(frequency);
    uint64_t counter = 1;
    meter.Update(true, counter);
    // The counter grows inside the call, so Update sees the time at the end of each frame: with a
    // duration of 20 it gets 21, 41 and so on up to 321, after the 1 it was switched on with.
    for (uint32_t i = 0; i < FpsMeter::kFrames; ++i)
        meter.Update(false, counter += duration);
}

} // namespace

int RunGfxFpsText(const ZpToolArgs& args)
{
    uint64_t frequency = 0;
    uint64_t duration = 0;
    // The size test comes first, so args[1] and args[2] are read only when they exist.
    if (args.size() != 3 || !ParseCount(args[1], frequency) || !ParseCount(args[2], duration))
        return ToolUsage("gfx");
    FpsMeter meter;
    RunMeter(meter, frequency, duration);
    std::printf("%s\n", meter.text);
    return 0;
}

// A font that cannot be created leaves its block out and the scene still returns true; a font that
// was created is released at the end of its own block.
bool DrawTextScene(ZP_GRAPHICS& graphics)
{
    const uint32_t white = 0xFFFFFFFFu;
    const uint32_t yellow = 0xFFFFE080u;
    const char* wrapping = "The quick brown fox jumps over the lazy dog.\nA tab:\there.";
    CString fraction;
    if (ZP_FONTX* table = graphics.CreateFont("std_normal"))
    {
        // This line and the next differ only in the kerning flag, so letter pairs such as AV and
        // To can be compared one above the other.
        table->DrawText(20, 50, "Glyph table, kerning: AVATAR Wavy To", white, true, true);
        table->DrawText(20, 72, "Glyph table, no kerning: AVATAR Wavy To", white, false, true);
        // Words (0) and characters (2) wrap in 200 pixels; 1 breaks only at
        // newlines; -1 draws the newline's glyph.
        table->DrawTextBox(20, 110, wrapping, 200, 30, 0, yellow, true, true, nullptr);
        table->DrawTextBox(255, 110, wrapping, 200, 30, 2, yellow, true, true, nullptr);
        table->DrawTextBox(490, 110, "Mode 1 keeps long lines\nbut breaks at newlines", 200, 0, 1, yellow, true, true,
                           nullptr);
        table->DrawTextBox(490, 170, "Mode -1: one\nline", 200, 0, -1, yellow, true, true, nullptr);
        FormatMixedFraction(2, 1, 3, false, fraction);
        // The text is copied into line here because the next call reuses the same fraction buffer.
        std::string line = std::string("Fractions ") + fraction.GetText() + " and ";
        FormatMixedFraction(0, -3, 4, true, fraction);
        line += fraction.GetText();
        table->DrawText(20, 240, line.c_str(), white, false, true);
        graphics.ReleaseFont(table);
    }
    if (ZP_FONTX* truetype = graphics.CreateFont("std_large"))
    {
        // The literal is split after \xDF because a hex escape takes every hex digit that follows:
        // joined up, the e would be read as part of the number. The escapes are single-byte
        // characters outside ASCII.
        truetype->DrawText(20, 290, "TrueType: Gr\xFC\xDF" "e, \xC6\xD8\xC5 0123456789", 0xFF80FF80u, false, true);
        FormatMixedFraction(12, 7, 8, true, fraction);
        std::string line = std::string("Fraction ") + fraction.GetText();
        truetype->DrawText(20, 330, line.c_str(), white, false, true);
        truetype->DrawTextBox(500, 290, wrapping, 440, 0, 0, white, false, true, nullptr);
        graphics.ReleaseFont(truetype);
    }
    if (ZP_FONTX* outlined = graphics.CreateFont("Linotype_30_border"))
    {
        outlined->DrawText(20, 420, "Outlined TrueType font", 0xFFFFD040u, false, true);
        graphics.ReleaseFont(outlined);
    }
    // The meter with 16 frames of 1/50 s, drawn by the frame's phase 2.
    FpsMeter& meter = GetFpsMeter();
    // With 1000 ticks a second and 20 ticks a frame the meter has 50 frames a second to show. The
    // shared meter is filled here, not a local one, because the frame draws that one later.
    RunMeter(meter, 1000, 20);
    return true;
}
