#pragma once
// The turn-timer panel of network and hot-seat games: the time left for the
// running turn, action, battle or pause, the ticking warning and the pulsing
// number when time runs short, and the three pause buttons. The core owns one
// for the whole run; the paused flag of the game lives in it.
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRVCORE;

// The window ids of the panel in every layout that shows the timer.
constexpr int32_t kTurnTimerPanelId = 34264500;
constexpr int32_t kTurnTimerTextId = 34264501;
constexpr int32_t kTurnTimerPauseFirstId = 34264502;
constexpr int32_t kTurnTimerPauseLastId = 34264504;
// The core's sound-table entry of the warning tick.
constexpr int32_t kTurnTimerTickSound = 34;

// The shown whole seconds of a remaining time: rounded up.
int32_t TurnTimerSeconds(float remaining);
// The text of shown seconds: "M:SS", empty for a negative count (no limit).
CString TurnTimerText(int32_t seconds);
// The warning tick's volume at a remaining time (negative: no tick): 0.1 at
// the warning's begin, rising linearly to 1.0 at its end and staying there.
float TurnTimerTickVolume(float remaining, float warnBegin, float warnEnd);
// The alpha byte of the time text: steady 255 without warn, else fading
// within each second once the time is short.
uint8_t TurnTimerAlpha(float remaining, float pulse, bool warn, float warnBegin, float warnEnd);

class TurnTimerHud
{
public:
    // Takes the timer's windows from a screen's window list (and their
    // children); the panel is the time text's parent when not found.
    void Attach(const CDynamicArray<ZPUID>& windows);
    void SetVisible(bool visible);
    // One frame: the remaining time of the running timer (negative: none)
    // and whether it is the local machine's turn.
    void Update(float remaining, bool warn, float frameTime);
    void Update(float remaining, bool warn);
    void SetPause(bool paused);
    // The paused flag as the network layer writes it: no box, no pictures.
    void SetPausedState(bool paused) { m_paused = paused; }
    void SetEnabled(bool enabled, bool force);
    bool IsPaused() const { return m_paused; }
    bool IsVisible() const { return m_visible; }
    bool IsEnabled() const { return m_enabled; }
    // The text last given to the time text (what the panel shows).
    const CString& GetText() const { return m_text; }
    int32_t GetShownSeconds() const { return m_seconds; }
    float GetPulse() const { return m_pulse; }
    const ZPUID& GetPanel() const { return m_panel; }
    const ZPUID& GetTextWindow() const { return m_timeText; }

    // Where the hud reaches the game: the core (its game type, sounds,
    // current side and screens); null for the tools' bare timer, which
    // counts as a network game and plays through the tick hook.
    GMMRVCORE* core = nullptr;
    void (*tickHook)(float volume) = nullptr;
    // Called at each change of the shown text (tools).
    void (*textHook)(const char* text) = nullptr;

private:
    bool IsMultiplayer() const;
    void ShowPanel();
    void UpdateButtonPictures();
    void PlayTick(float volume);

    ZPUID m_panel;
    ZPUID m_timeText;
    ZPUID m_buttons[3];
    int32_t m_seconds = -1;
    float m_pulse = 0.0f;
    bool m_paused = false;
    bool m_visible = true;
    bool m_enabled = false;
    CString m_text;
};
