// "zptool screens startcam|bubbles|panels": the start-battle camera's
// distance, the floating battle texts over frames and the battle HUD's
// panel slots, each printed plainly.
#include "zptool_screens_battle.h"

#include "core/zptool_core_game.h"

#include "game/core/view/gmMRVBattleBubbles.h"
#include "game/screens/gmMRVArenaEndScreens.h"
#include "game/screens/gmMRVArenaHud.h"
#include "game/screens/gmMRVStartBattle.h"
#include "kernel/zp_translate.h"

#include <cstdio>
#include <string>

namespace {

// Returns true when args[i] is the named option, even if its value is missing; that case is told
// only by ok being false, so callers test ok afterwards. On success i moves onto the value and the
// caller's loop step goes past it: "--dt 0.5" with "--dt" at index 3 leaves i at 4. The value is
// not looked at, so "--text --font" takes "--font" as the text.
bool TakeValue(const ZpToolArgs& args, size_t& i, const char* name, std::string& out, bool& ok)
{
    if (args[i] != name)
        return false;
    ok = i + 1 < args.size();
    if (ok)
        out = args[++i];
    return true;
}

} // namespace

int ScreensStartcamCommand(const ZpToolArgs& args)
{
    int32_t cells = -1;
    // The size is tested first, so args[1] and args[2] are read only when they exist. Three words
    // are the subcommand, the option and its number.
    if (args.size() != 3 || args[1] != "--distance-cells" || !ToolParseInt(args[2], 0, 100000, cells))
        return ToolUsage("screens");
    // Distances in cell steps: the cell size cancels out.
    const float factor = GMMRV_START_BATTLE_INTERFACE::CameraHeightFactor(float(cells), 1.0f);
    std::printf("height %.4f\n", double(factor * ScreenSettings::StartBattleCameraHeight));
    return 0;
}

int ScreensBubblesCommand(const ZpToolArgs& args)
{
    // The numbers stay text until the loop is over, so the defaults pass through the same parsing
    // and range checks as given values. The default spot, 640 by 512, is the middle of the 1280 by
    // 1024 screen set below.
    std::string text, font, duration = "-1", frames = "0", dt = "0", x = "640", y = "512";
    // Kept apart from the text itself, so that an empty text given on purpose still counts as
    // given.
    bool hasText = false;
    // Words that none of the options here claim are gathered behind the subcommand's word for
    // ParseCoreOptions; what that leaves in options.words is refused as a usage error.
    ZpToolArgs rest{args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool ok = true;
        std::string value;
        // The chain stops at the first option that matches. That matters because i then stands on
        // the value, which must not be compared with the remaining option names.
        if (TakeValue(args, i, "--text", text, ok))
            hasText = ok;
        else if (!TakeValue(args, i, "--font", font, ok) && !TakeValue(args, i, "--duration", duration, ok) &&
                 !TakeValue(args, i, "--frames", frames, ok) && !TakeValue(args, i, "--dt", dt, ok) &&
                 !TakeValue(args, i, "--x", x, ok) && !TakeValue(args, i, "--y", y, ok))
            rest.push_back(args[i]);
        if (!ok)
            return ToolUsage("screens");
    }
    float seconds = 0.0f, step = 0.0f;
    int32_t count = 0, atX = 0, atY = 0;
    CoreOptions options;
    options.width = 1280;
    options.height = 1024;
    options.gui = true;
    // Fonts, and so the texts' widths, need a drawing device.
    options.backend = "gl";
    if (!hasText || !ToolParseFloat(duration, seconds) || !ToolParseFloat(dt, step) ||
        !ToolParseInt(frames, 0, 100000, count) || !ToolParseInt(x, -100000, 100000, atX) ||
        !ToolParseInt(y, -100000, 100000, atY) || !ParseCoreOptions(rest, options) || !options.words.empty())
        return ToolUsage("screens");
    CoreGame session;
    if (!session.Open(options))
        return ToolFail("the kernel did not start");
    int rc = 0;
    {
        // The inner braces end the bubbles' life before session.Close(), so their destructor runs
        // while the kernel and its GUI are still up.
        BattleBubbles bubbles;
        const bool shown = bubbles.ShowText(text.c_str(), font.c_str(), atX, atY, Vector3(), true, 0xFFEFEFE0u,
                                            seconds);
        // A text that is not shown is reported here only; the exit code stays 0.
        std::printf("shown %d\n", shown ? 1 : 0);
        // All frames have the same length, which the start value below relies on.
        for (int32_t f = 0; f < count; ++f)
            bubbles.Step(step);
        for (uint32_t i = 0; i < bubbles.GetCount(); ++i)
        {
            const BattleBubble& bubble = bubbles.GetBubble(i);
            const BubblePlacement& place = bubbles.GetPlacement(i);
            // The time stepped is taken off again to give where the bubble's clock began: after 10
            // frames of 0.1, an elapsed of 0.7 prints as start -0.3. Position and alpha are those
            // after the last frame.
            std::printf("bubble %u start %.4f x %d y %d alpha %.4f\n", i,
                        double(bubble.elapsed - float(count) * step), int(place.x), int(place.y), double(place.alpha));
        }
    }
    session.Close();
    return rc;
}

int ScreensPanelsCommand(const ZpToolArgs& args)
{
    int32_t living = -1, fallen = -1, width = -1;
    // Reads name and number in pairs. A last word without a partner ends the loop unread and is
    // caught by the size test after it.
    for (size_t i = 1; i + 1 < args.size(); i += 2)
    {
        // Picks the variable that the number goes to; an unknown name gives null and so the usage
        // text.
        int32_t* out = args[i] == "--living" ? &living : args[i] == "--fallen" ? &fallen
                                                       : args[i] == "--width"  ? &width
                                                                               : nullptr;
        if (!out || !ToolParseInt(args[i + 1], 0, 100000, *out))
            return ToolUsage("screens");
    }
    // Seven words are the subcommand and three pairs. A repeated option can also make seven, but
    // then another is left at -1: "--living 3 --living 4 --width 800" fails on fallen.
    if (args.size() != 7 || living < 0 || fallen < 0 || width < 0)
        return ToolUsage("screens");
    // The template at the origin, as wide as the pane; the switch ends it.
    const ArenaPanelSlots slots = GMMRV_ARENA_INTERFACE::ComputeSlots(living, fallen, width, 0, 0, width, width);
    for (size_t i = 0; i < slots.living.size(); ++i)
        std::printf("slot living %zu %d %d %d %d\n", i, int(slots.living[i].left), int(slots.living[i].top),
                    int(slots.living[i].right), int(slots.living[i].bottom));
    for (size_t i = 0; i < slots.fallen.size(); ++i)
        std::printf("slot fallen %zu %d %d %d %d\n", i, int(slots.fallen[i].left), int(slots.fallen[i].top),
                    int(slots.fallen[i].right), int(slots.fallen[i].bottom));
    return 0;
}

int ScreensSkillbarCommand(const ZpToolArgs& args)
{
    int32_t buttons = -1;
    bool nextUnit = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        // If "--buttons" is the last word, this test fails and the word falls through to the final
        // branch, which prints the usage.
        if (args[i] == "--buttons" && i + 1 < args.size())
        {
            if (!ToolParseInt(args[++i], 0, 1000, buttons))
                return ToolUsage("screens");
        }
        else if (args[i] == "--next-unit")
            nextUnit = true;
        else
            return ToolUsage("screens");
    }
    // The option is required, but 0 is a valid number and prints no lines.
    if (buttons < 0)
        return ToolUsage("screens");
    for (int32_t n = 0; n < buttons; ++n)
    {
        // A place depends only on the button's index and the next-unit flag, so no unit and no
        // kernel session are needed. A button without a hot key has a null pointer there, printed
        // as "-" because printf must not be given null for %s.
        const SkillButtonPlace place = GMMRV_ARENA_INTERFACE::PlaceSkillButton(n, nextUnit);
        std::printf("button %d x %d y %d hotkey %s\n", int(n), int(place.x), int(place.y),
                    place.hotKey ? place.hotKey : "-");
    }
    return 0;
}

int ScreensExptextCommand(const ZpToolArgs& args)
{
    std::string share, bonus;
    bool capped = false;
    ZpToolArgs rest{args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool ok = true;
        // A plain flag, tested before TakeValue so that it never uses up the next word.
        if (args[i] == "--capped")
            capped = true;
        else if (!TakeValue(args, i, "--share", share, ok) && !TakeValue(args, i, "--bonus", bonus, ok))
            rest.push_back(args[i]);
        if (!ok)
            return ToolUsage("screens");
    }
    int32_t shareValue = 0, bonusValue = 0;
    CoreOptions options;
    // The lower bound leaves out INT32_MIN, the one value whose negation does not fit in 32 bits;
    // -2147483647 is still accepted. An empty value counts as not given.
    if (share.empty() || bonus.empty() || !ToolParseInt(share, INT32_MIN + 1, INT32_MAX, shareValue) ||
        !ToolParseInt(bonus, INT32_MIN + 1, INT32_MAX, bonusValue) || !ParseCoreOptions(rest, options) ||
        !options.words.empty())
        return ToolUsage("screens");
    // The texts of the sample game give the level-cap text.
    CoreGame session;
    if (!session.Open(options))
        return ToolFail("the kernel did not start");
    const CString text = ArenaEndRules::ExperienceText(shareValue, bonusValue, capped,
                                                       TranslateText("str_levelcap", "str_levelcap"));
    std::printf("%s\n", text.GetText());
    session.Close();
    return 0;
}
