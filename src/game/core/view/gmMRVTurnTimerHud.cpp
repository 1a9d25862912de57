// The turn-timer panel: the time text, the warning tick and pulse, the pause
// buttons and the pause box it opens and closes.
#include "game/core/view/gmMRVTurnTimerHud.h"

#include "game/core/gmMRVCore.h"
#include "game/units/zp_screen_notices.h"
#include "gui/zp_wnd.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_settings.h"

#include <Headers/igui.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t kTimerShow = 0;
constexpr uint32_t kTimerHide = 2;
constexpr uint32_t kTimerDisable = 114;
constexpr uint32_t kTimerPicture = 7;
constexpr const char* kPausePicture = "resources\\interface\\net\\pause.t";
constexpr const char* kPlayPicture = "resources\\interface\\net\\play.t";

const char* TimerText(const char* id)
{
    return g_translate ? g_translate->GetText(id, nullptr) : id;
}

// The warning's opacity target: 255 above the warning, 0 once time is short,
// linear between (with the bounds swapped when the settings are).
float WarnLevel(float remaining, float begin, float end)
{
    if (begin > end)
    {
        if (remaining >= begin)
            return 255.0f;
        if (remaining <= end)
            return 0.0f;
        return (remaining - end) * 255.0f / (begin - end);
    }
    // For equal bounds one of these two tests returns before the division by zero. With begin 5
    // and end 10, 7.5 left gives 2.5 * 255 / 5 = 127.5.
    if (remaining >= end)
        return 0.0f;
    if (remaining <= begin)
        return 255.0f;
    return (end - remaining) * 255.0f / (end - begin);
}

} // namespace

int32_t TurnTimerSeconds(float remaining)
{
    // Rounding up shows 60 for 59.2 left, and 0 only once nothing is left. The bounds are checked
    // as doubles, since converting an out-of-range value to int32_t is undefined.
    const double up = std::ceil(double(remaining));
    if (up > 2147483647.0)
        return 2147483647;
    if (up < -2147483647.0)
        return -2147483647;
    return int32_t(up);
}

// Minutes run on past an hour: 75 gives 1:15 and 3600 gives 60:00.
CString TurnTimerText(int32_t seconds)
{
    if (seconds < 0)
        return CString("");
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%02d", seconds / 60, seconds % 60);
    return CString(text);
}

float TurnTimerTickVolume(float remaining, float warnBegin, float warnEnd)
{
    if (remaining > warnBegin)
        return -1.0f;
    // Also keeps the division below from a zero or negative span. With begin 10 and end 5, 7.5
    // left gives 0.1 + 0.9 * 2.5 / 5 = 0.55.
    if (warnBegin <= warnEnd)
        return 0.1f;
    if (remaining <= warnEnd)
        return 1.0f;
    return 0.1f + 0.9f * (warnBegin - remaining) / (warnBegin - warnEnd);
}

uint8_t TurnTimerAlpha(float remaining, float pulse, bool warn, float warnBegin, float warnEnd)
{
    if (!warn)
        return 255;
    // w falls from 1 to 0 in the second after the pulse restarts. At pulse 0 the cosine is -1 and
    // a is cut to 0, so alpha is 255; at pulse 1 a is 1 and alpha has come down to e. With begin
    // 10, end 5 and 7.5 left, that is 127.
    const float w = std::fmax(1.0f - pulse, 0.0f);
    const float a = std::fmax((std::cos(w * w * 3.14159265f) + 0.8f) * 0.5555556f, 0.0f);
    const float e = WarnLevel(remaining, warnBegin, warnEnd);
    const float alpha = (e - 255.0f) * a + 255.0f;
    // Written as a negation so that a NaN also ends here and not in the cast.
    if (!(alpha > 0.0f))
        return 0;
    return alpha >= 255.0f ? 255 : uint8_t(alpha);
}

bool TurnTimerHud::IsMultiplayer() const
{
    return !core || core->IsNetworkOrHotseat();
}

void TurnTimerHud::ShowPanel()
{
    if (g_gui && !m_panel.IsNull())
        g_gui->ShowWindow(&m_panel, IsMultiplayer() && m_visible ? kTimerShow : kTimerHide);
}

void TurnTimerHud::UpdateButtonPictures()
{
    if (!g_gui)
        return;
    const char* picture = m_paused ? kPlayPicture : kPausePicture;
    for (const ZPUID& button : m_buttons)
        if (!button.IsNull())
            g_gui->SendMessage(&button, kTimerPicture, reinterpret_cast<intptr_t>(picture), 0);
}

void TurnTimerHud::Attach(const CDynamicArray<ZPUID>& windows)
{
    m_panel = ZPUID();
    m_timeText = ZPUID();
    for (ZPUID& button : m_buttons)
        button = ZPUID();
    // Makes the next count from 0 up differ from the stored one, so Update writes the text into
    // the new window.
    m_seconds = -1;
    m_pulse = 0.0f;
    if (g_gui)
    {
        auto keep = [this](const ZPUID& window, int32_t id) {
            if (id == kTurnTimerPanelId)
                m_panel = window;
            else if (id == kTurnTimerTextId)
                m_timeText = window;
            else if (id >= kTurnTimerPauseFirstId && id <= kTurnTimerPauseLastId)
                m_buttons[id - kTurnTimerPauseFirstId] = window;
        };
        for (const ZPUID& window : windows)
        {
            keep(window, g_gui->GetWindowId(&window));
            // The wanted windows may be the listed ones or sit below them; a later find of the
            // same id replaces the earlier.
            for (int32_t id = kTurnTimerPanelId; id <= kTurnTimerPauseLastId; ++id)
            {
                ZPUID child;
                g_gui->GetChildUidById(&child, &window, id);
                if (!child.IsNull())
                    keep(child, id);
            }
        }
        if (m_panel.IsNull() && !m_timeText.IsNull())
            g_gui->GetParent(&m_panel, &m_timeText);
    }
    ShowPanel();
    // Forced, because the flag has not changed but the new buttons have not been told of it.
    SetEnabled(m_enabled, true);
    UpdateButtonPictures();
}

void TurnTimerHud::SetVisible(bool visible)
{
    m_visible = visible;
    ShowPanel();
}

void TurnTimerHud::SetEnabled(bool enabled, bool force)
{
    if (enabled == m_enabled && !force)
        return;
    // Stored even without a GUI; Attach passes it on to the buttons later.
    m_enabled = enabled;
    if (!g_gui)
        return;
    for (const ZPUID& button : m_buttons)
        if (!button.IsNull())
            g_gui->SendMessage(&button, kTimerDisable, enabled ? 0 : 1, 0);
}

void TurnTimerHud::PlayTick(float volume)
{
    if (tickHook)
        tickHook(volume);
    else if (core)
        core->Sound().PlayGEISSound(kTurnTimerTickSound, volume);
}

void TurnTimerHud::Update(float remaining, bool warn)
{
    Update(remaining, warn, core ? core->frameStep : 0.0f);
}

void TurnTimerHud::Update(float remaining, bool warn, float frameTime)
{
    if (!IsMultiplayer())
        return;
    const bool textShown = g_gui && !m_timeText.IsNull() && g_gui->IsVisible(&m_timeText);
    const int32_t seconds = TurnTimerSeconds(remaining);
    // Text and tick follow the whole number, so each comes at most once per shown second however
    // many frames it lasts.
    if (seconds != m_seconds)
    {
        m_seconds = seconds;
        // Each new number starts opaque again.
        m_pulse = 0.0f;
        m_text = TurnTimerText(seconds);
        if (textShown)
            g_gui->SetText(&m_timeText, m_text.GetText());
        if (textHook)
            textHook(m_text.GetText());
        // A negative time is no limit: nothing to warn of.
        if (warn && seconds >= 0)
        {
            const float volume = TurnTimerTickVolume(remaining, NetworkTimerWarnBgn, NetworkTimerWarnEnd);
            if (volume >= 0.0f)
                PlayTick(volume);
        }
    }
    m_pulse += frameTime;
    // The count, the stored text and the tick go on without a visible window; only the fading
    // needs one.
    if (!textShown)
        return;
    const uint8_t alpha = TurnTimerAlpha(remaining, m_pulse, warn, NetworkTimerWarnBgn, NetworkTimerWarnEnd);
    if (ZPWND* text = g_gui->GetWindowPtr(&m_timeText))
    {
        // Just the alpha byte is replaced; the window keeps its 24 colour bits.
        const uint32_t colour = (uint32_t(text->fontColour) & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
        g_gui->SendMessage(&m_timeText, WNDMSG_SETFONTCOLOR, intptr_t(int32_t(colour)), 0);
    }
}

void TurnTimerHud::SetPause(bool paused)
{
    // The flag may already have been set through SetPausedState; the same value here then changes
    // neither pictures nor box.
    if (paused == m_paused)
        return;
    m_paused = paused;
    UpdateButtonPictures();
    if (!core)
        return;
    if (!paused)
    {
        core->Screens().CloseInterface("PauseBoxInterface");
        return;
    }
    const bool human = core->IsCurrentPlaySideHuman();
    // The box is given its texts before it is shown.
    core->Tell(PauseBoxShow{TimerText("str_pause_caption"), TimerText("str_pause_text"), uint32_t(human ? 1 : 0)});
    core->ShowInterface("PauseBoxInterface", true);
}
