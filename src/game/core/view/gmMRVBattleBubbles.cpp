// BattleBubbles: adding lines, the per-frame rise, shake and fade, and the
// settings that shape them.

#include "game/core/view/gmMRVBattleBubbles.h"

#include "game/core/gmMRVCore.h"
#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_global_variables.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ScreenSettings {
// A fraction of full opacity: Step turns 0.9 into the alpha byte 229.
float BubleMaxAlpha = 0.9f;
// The whole rise in pixels of a 1024-high viewport; Place scales it to the real height.
float BubleDistance = 200.0f;
// The time scale on which the fade and shake thresholds are read. A bubble with another duration
// is stretched or squeezed onto it, so its phases keep their proportions.
float BubleTime = 2.7f;
// The second at which the opening climb in opacity ends, whatever the name suggests; BubleFadeIn
// is where the closing decline starts.
float BubleFadeOut = 0.3f;
float BubleFadeIn = 1.0f;
// The second at which the sideways sway begins.
float BubleShake = 0.3f;
float BubleShakeAmplitude = 13.0f;
float BubleShakePeriod = 0.5f;
float BubleGap = 0.6f;
float BubleOffset = 1.0f;
int32_t BubleScreenMargin = 20;

ZP_SETTING(BubleMaxAlpha);
ZP_SETTING(BubleDistance);
ZP_SETTING(BubleTime);
ZP_SETTING(BubleFadeOut);
ZP_SETTING(BubleFadeIn);
ZP_SETTING(BubleShake);
ZP_SETTING(BubleShakeAmplitude);
ZP_SETTING(BubleShakePeriod);
ZP_SETTING(BubleGap);
ZP_SETTING(BubleOffset);
ZP_SETTING(BubleScreenMargin);
} // namespace ScreenSettings

using namespace ScreenSettings;

namespace {

// No background. (The GUI's activate style, 0x10, is left out: a text that
// rises over a unit must not take the active window from the screen under
// it, or the click in progress is lost.)
constexpr uint32_t kBubbleStyle = 0x04;
constexpr int32_t kDefaultLineHeight = 32;
constexpr float kTwoPi = 6.28318530718f;

// Truncates toward zero, so 95 gives 64 and -20 gives 0. Texts raised at nearly the same screen
// point thus share one anchor, and AddLine can queue them.
int32_t SnapTo32(int32_t value)
{
    return value / 32 * 32;
}

bool HasDrawable(const std::string& line)
{
    // Read as unsigned, or bytes above 127 would be negative where char is signed and a line of
    // non-ASCII letters would count as blank.
    for (unsigned char c : line)
        if (c > 32)
            return true;
    return false;
}

} // namespace

BattleBubbles::~BattleBubbles()
{
    Clear();
}

const BattleBubble& BattleBubbles::GetBubble(uint32_t index) const
{
    static const BattleBubble kDefault;
    return index < bubbles.GetCount() ? bubbles[index] : kDefault;
}

const BubblePlacement& BattleBubbles::GetPlacement(uint32_t index) const
{
    static const BubblePlacement kDefault;
    return index < placements.GetCount() ? placements[index] : kDefault;
}

float BattleBubbles::StaggerOf(float lineHeight, float duration)
{
    // The time a bubble takes to cover BubleGap line heights at its average speed. With the
    // defaults, a line of 32 and a duration of 2.7 give 32 * 0.6 / 200 * 2.7, about 0.26 seconds.
    // A distance of zero gives no delay instead of a division by zero.
    return BubleDistance > 0.0f ? lineHeight * BubleGap / BubleDistance * duration : 0.0f;
}

float BattleBubbles::OpacityAt(float s)
{
    if (s < 0.0f)
        return 0.0f;
    if (s < BubleFadeOut)
        return BubleFadeOut > 0.0f ? BubleMaxAlpha * s / BubleFadeOut : BubleMaxAlpha;
    if (s < BubleFadeIn)
        return BubleMaxAlpha;
    // The second test also keeps the divisor below positive when the settings leave no time for a
    // decline.
    if (s >= BubleTime || BubleTime <= BubleFadeIn)
        return 0.0f;
    return BubleMaxAlpha * (BubleTime - s) / (BubleTime - BubleFadeIn);
}

BubblePlacement BattleBubbles::Place(const BattleBubble& bubble, float anchorX, float anchorY, int32_t viewportWidth,
                                     int32_t viewportHeight)
{
    const float sx = float(viewportWidth) / 1280.0f;
    const float sy = float(viewportHeight) / 1024.0f;
    // A waiting bubble has a negative elapsed time and is held at the start; one without a
    // duration counts as finished.
    const float t = bubble.duration > 0.0f ? std::clamp(bubble.elapsed / bubble.duration, 0.0f, 1.0f) : 1.0f;
    BubblePlacement out;
    float x = anchorX - float(int32_t(float(bubble.halfWidth) * sx));
    // The square root makes the rise quick at first and slow at the end: a quarter of the duration
    // already covers half the distance. Screen y grows downward, hence the subtraction.
    const float y = anchorY + float(int32_t((float(bubble.offsetY) - std::sqrt(t) * BubleDistance) * sy));
    // The window is twice its half width wide.
    const float rightLimit = float(viewportWidth - BubleScreenMargin - 2 * bubble.halfWidth);
    x = std::min(x, rightLimit);
    // Applied after the right limit, so a window too wide for the viewport keeps its left edge,
    // and the start of its text, on screen.
    x = std::max(x, float(BubleScreenMargin));
    const float s = BubleTime * t;
    float k = 0.0f;
    // k is the progress of the sway from 0 to 1. The division is reached only with s between
    // BubleShake and BubleTime, so its divisor is positive.
    if (s >= BubleTime)
        k = 1.0f;
    else if (s > BubleShake)
        k = (s - BubleShake) / (BubleTime - BubleShake);
    // The swing widens as k grows. At k = 0.125 with the defaults the sine is 1 and the shift is
    // 13 * 0.125, cut to 1 pixel in a viewport 1280 wide. It comes after the clamping, so a bubble
    // can sway into the margin.
    if (BubleShakePeriod != 0.0f)
        x -= float(int32_t(std::sin(kTwoPi * k / BubleShakePeriod) * BubleShakeAmplitude * k * sx));
    out.x = int32_t(x);
    out.y = int32_t(y);
    // A bubble still waiting for its turn stays invisible.
    out.alpha = bubble.elapsed < 0.0f ? 0.0f : OpacityAt(s);
    return out;
}

bool BattleBubbles::ShowText(const char* text, const char* font, int32_t screenX, int32_t screenY,
                             const Vector3& world, bool screenAnchored, uint32_t colour, float duration)
{
    if (!enabled || !text || !*text)
        return false;
    bool shownAny = false;
    std::string line;
    for (const char* p = text;; ++p)
    {
        // The closing zero ends a line just as a newline does, so the last line needs no newline
        // of its own.
        if (*p == '\n' || *p == '\0')
        {
            if (HasDrawable(line) &&
                AddLine(line.c_str(), font, screenX, screenY, world, screenAnchored, colour, duration))
                shownAny = true;
            line.clear();
            if (*p == '\0')
                break;
        }
        else
            line += *p;
    }
    return shownAny;
}

bool BattleBubbles::AddLine(const char* line, const char* font, int32_t screenX, int32_t screenY,
                            const Vector3& world, bool screenAnchored, uint32_t colour, float duration)
{
    int32_t lineHeight = kDefaultLineHeight;
    int32_t lift = 0;
    // Created only to measure the line, as the window takes its font by name; every way out below
    // has to release it.
    ZP_FONTX* fontObject = nullptr;
    const bool hasFont = font && *font;
    if (hasFont && g_graphics)
        fontObject = g_graphics->CreateFont(font);
    if (fontObject)
    {
        lineHeight = int32_t(fontObject->GetLineHeight());
        lift = int32_t(fontObject->GetHeader().spacing) / 2;
    }
    // Settled before the stagger, which depends on the duration.
    if (duration <= 0.001f)
        duration = BubleTime;
    const float stagger = StaggerOf(float(lineHeight), duration);
    const int32_t snappedX = SnapTo32(screenX);
    const int32_t snappedY = SnapTo32(screenY);
    float start = 0.0f;
    // Queues the line behind the one at this anchor that has run least. If that one is at 0.1 and
    // the stagger is 0.26, the new line starts at -0.16 and waits; if it is at 0.5, the new line
    // starts at once, because start never exceeds zero.
    for (const BattleBubble& other : bubbles)
    {
        const bool sameAnchor =
            screenAnchored ? other.screenAnchored && other.screenX == snappedX && other.screenY == snappedY
                           : !other.screenAnchored && other.world[0] == world.x && other.world[1] == world.y &&
                                 other.world[2] == world.z;
        if (sameAnchor)
            start = std::min(start, other.elapsed - stagger);
    }

    // The GUI answers 0 for a window it could not make.
    int32_t window = 0;
    if (g_gui)
        window = g_gui->CreateWindow("text", "", kBubbleStyle, 0, 0, 0, 0, 0);
    if (window <= 0)
    {
        // No window, no record: nothing would ever remove it.
        if (fontObject)
            g_graphics->ReleaseFont(fontObject);
        return false;
    }
    BattleBubble bubble;
    bubble.window = window;
    bubble.colour = colour;
    bubble.screenX = snappedX;
    bubble.screenY = snappedY;
    bubble.world[0] = world.x;
    bubble.world[1] = world.y;
    bubble.world[2] = world.z;
    bubble.elapsed = start;
    bubble.stagger = stagger;
    bubble.screenAnchored = screenAnchored;
    bubble.duration = duration;
    g_gui->SendMessageByIndex(window, 18, 0, 0);
    g_gui->SendMessageByIndex(window, 131, 0, 0);
    g_gui->SendMessageByIndex(window, 35, intptr_t(colour), 0);
    g_gui->SetTextByIndex(window, line);
    if (hasFont)
        g_gui->SetFontByIndex(window, font);
    g_gui->SendMessageByIndex(window, 9002, 1, 0);
    // Read after the text and font are set, since fitting the text changes the window's width.
    RECT rect{};
    g_gui->GetWindowRectByIndex(window, &rect);
    rect.right += 32;
    // A text without drawable width still gets a window of one pixel.
    if (rect.right <= rect.left)
        rect.right = rect.left + 1;
    // The text's fit widens a single line only: the window takes the line's
    // height.
    if (rect.bottom - rect.top < lineHeight)
        rect.bottom = rect.top + lineHeight;
    g_gui->SetWindowRectByIndex(window, &rect, 0);
    bubble.halfWidth = int32_t(rect.right - rect.left) / 2;
    // Centres the line on the anchor's height and raises it by half the font's spacing.
    bubble.offsetY = -lineHeight / 2 - lift;
    bubbles.Add(bubble);
    placements.SetSize(bubbles.GetCount());
    ++addedCount;
    // A step of no time gives the new window its place and alpha at once, without ageing the other
    // bubbles.
    Step(0.0f);
    if (fontObject)
        g_graphics->ReleaseFont(fontObject);
    return true;
}

void BattleBubbles::Remove(uint32_t index)
{
    if (index >= bubbles.GetCount())
        return;
    if (g_gui && bubbles[index].window >= 0)
        g_gui->SendMessageByIndex(bubbles[index].window, 3, 0, 0);
    // Both arrays lose the same index, so a placement keeps belonging to its bubble.
    bubbles.RemoveAt(index);
    if (index < placements.GetCount())
        placements.RemoveAt(index);
    ++removedCount;
}

void BattleBubbles::Update()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void BattleBubbles::Step(float dt)
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    shown = !(core && core->Screens().IsInterfaceOpen("UnitInfoInterface"));
    // Runs backwards because Remove shifts the later entries down. The test comes before the time
    // advances, so an expired bubble lasts until the next step, already at opacity 0.
    for (uint32_t i = bubbles.GetCount(); i-- > 0;)
        if (bubbles[i].elapsed > bubbles[i].duration)
            Remove(i);
    int32_t width = 1280;
    int32_t height = 1024;
    if (g_graphics)
    {
        const RECT& viewport = g_graphics->GetViewport();
        if (viewport.right > viewport.left && viewport.bottom > viewport.top)
        {
            width = int32_t(viewport.right - viewport.left);
            height = int32_t(viewport.bottom - viewport.top);
        }
    }
    placements.SetSize(bubbles.GetCount());
    for (uint32_t i = 0; i < bubbles.GetCount(); ++i)
    {
        BattleBubble& bubble = bubbles[i];
        bubble.elapsed += dt;
        float ax = float(bubble.screenX);
        float ay = float(bubble.screenY);
        // Projected anew each step, so the text stays with its world point while the camera moves.
        // If the projection fails, the stored screen point serves instead.
        if (!bubble.screenAnchored)
        {
            Vector3 screen;
            bool offscreen = false;
            const Vector3 point(bubble.world[0], bubble.world[1] + BubleOffset, bubble.world[2]);
            if (g_graphics && g_graphics->ProjectToScreen(point, &screen, &offscreen))
            {
                ax = screen.x;
                ay = screen.y;
            }
        }
        const BubblePlacement place = Place(bubble, ax, ay, width, height);
        placements[i] = place;
        if (!g_gui || bubble.window < 0)
            continue;
        // Hidden bubbles still age, so they are not held back until the screen closes.
        g_gui->ShowWindowByIndex(bubble.window, shown ? 0 : 2);
        g_gui->MoveWindowByIndex(bubble.window, place.x, place.y);
        // Replaces the alpha byte of the caller's colour; only its red, green and blue survive.
        const uint32_t alpha = uint32_t(int32_t(place.alpha * 255.0f)) & 0xFFu;
        g_gui->SendMessageByIndex(bubble.window, 35, intptr_t((alpha << 24) | (bubble.colour & 0x00FFFFFFu)), 0);
    }
}

// Also switches the set off: ShowText shows nothing until enabled is set again.
void BattleBubbles::Clear()
{
    if (g_gui)
        for (const BattleBubble& bubble : bubbles)
            if (bubble.window >= 0)
                g_gui->SendMessageByIndex(bubble.window, 3, 0, 0);
    bubbles.RemoveAll();
    placements.RemoveAll();
    addedCount = 0;
    removedCount = 0;
    enabled = false;
}
