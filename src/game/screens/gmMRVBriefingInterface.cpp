// The mission briefing screen ("BriefingInterface"): a full-screen page in
// place of the world map whose button ends it; ending it while the
// mission's briefing is pending fires "Briefing Complete". Its text area
// shows the running mission's briefing text, drawn by the screen itself.

#include "game/core/gmMRVBriefing.h"
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

namespace {

constexpr int32_t kBriefingBackground = 121210;
constexpr int32_t kBriefingText = 121212;
constexpr int32_t kBriefingCloseButton = 121213;
constexpr uint32_t kBriefingTextColour = 0xff000000u;
constexpr float kBriefingStepTime = 1.0f;

class GMMRV_BRIEFING_INTERFACE;
GMMRV_BRIEFING_INTERFACE* s_briefingScreen = nullptr;

intptr_t BriefingCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value);

class GMMRV_BRIEFING_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_BRIEFING_INTERFACE()
    {
        windowList = &windows;
        s_briefingScreen = this;
    }
    ~GMMRV_BRIEFING_INTERFACE() override
    {
        if (s_briefingScreen == this)
            s_briefingScreen = nullptr;
    }

    bool Open() override
    {
        Shutdown();
        GMMRVCORE* core = GMMRVCORE::Get();
        if (core)
            core->Screens().CloseInterface("WorldMapInterface");
        if (!g_gui || !g_gui->LoadLayout(&windows, "system\\MRVBriefingInterface.rs", BriefingCallback, nullptr, 0) ||
            windows.GetCount() == 0)
        {
            DestroyWindows(windows);
            return false;
        }
        RECT screen{0, 0, 1280, 1024};
        g_gui->GetVirtualScreenRect(&screen);
        ZPUID background;
        g_gui->FindById(&background, &windows, kBriefingBackground);
        g_gui->SendMessage(&background, 107, 1, 0);
        // The picture is twice as wide as high: the part that fits the screen.
        const float picture[4] = {0.0f, 0.0f, float(screen.right - screen.left) / 2048.0f, 1.0f};
        g_gui->SendMessage(&background, 108, reinterpret_cast<intptr_t>(picture), 0);
        ZPUID text;
        g_gui->FindById(&text, &windows, kBriefingText);
        g_gui->SendMessage(&text, 98, 0, 1);
        g_gui->GetClientRect(&text, &textRect);
        g_gui->SetWindowFlagC(&text, 1);
        scrollTop = textRect.top + kScrollMargin;
        scrollPosition = textRect.bottom - kScrollMargin;
        briefingText = "";
        if (core)
            ReadMissionBriefingText(core->missionFile.GetText(), core, briefingText);
        // A text the area holds whole is shown at once; a longer one rolls
        // up through it.
        textHeight = MeasureText();
        if (textHeight <= textRect.bottom - textRect.top - 2 * kScrollMargin)
            scrollPosition = scrollTop;
        stepClock = 0.0f;
        isOpen = true;
        return true;
    }

    void Update() override
    {
        if (!isOpen)
            return;
        stepClock += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
        if (stepClock <= kBriefingStepTime)
            return;
        stepClock = 0.0f;
        if (textHeight <= textRect.bottom - textRect.top - 2 * kScrollMargin)
            return;
        scrollPosition -= LineHeight();
        // Past the top: again from the bottom.
        if (scrollPosition + textHeight < scrollTop)
            scrollPosition = textRect.bottom - kScrollMargin;
    }

    // The text area's draw: the window's own look, then the text over it.
    intptr_t DrawTextArea(int32_t window)
    {
        if (!g_gui)
            return 0;
        g_gui->SetWindowFlagCByIndex(window, 0);
        g_gui->SendMessageByIndex(window, 0, 0, 0);
        g_gui->SetWindowFlagCByIndex(window, 1);
        ZP_GRAPHICS* graphics = CoreGraphics();
        ZP_FONTX* font = graphics ? graphics->GetCurrentFont() : nullptr;
        if (!font || briefingText.IsEmpty())
            return 0;
        graphics->ClipRectPush(textRect);
        const int32_t technique = graphics->BeginTechnique("font", -1);
        font->DrawTextBox(textRect.left + kScrollMargin, scrollPosition, briefingText.GetText(),
                          textRect.right - textRect.left - 2 * kScrollMargin, 0, 0, kBriefingTextColour, false, true,
                          nullptr);
        graphics->EndTechnique("font", technique);
        graphics->ClipRectPop();
        return 0;
    }

    const CString& GetText() const { return briefingText; }
    int32_t GetScrollPosition() const { return scrollPosition; }
    int32_t GetScrollTop() const { return scrollTop; }

    void Close() override
    {
        Shutdown();
        // Closing a page that is not shown changes neither the mode nor the
        // briefing's state.
        if (!isOpen)
            return;
        isOpen = false;
        GMMRVCORE* core = GMMRVCORE::Get();
        if (!core)
            return;
        if (!core->screensClosing)
        {
            core->ShowInterface("WorldMapInterface", false);
            core->Sound().PlayModeMusic();
        }
        if (core->briefingPending)
        {
            core->SendScriptEvent("", "", "Briefing Complete", 0);
            core->AssignNeutralTownsByLand();
            core->briefingPending = false;
        }
        core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    }

    void Shutdown() override { DestroyWindows(windows); }

    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t) override
    {
        if (code == kWindowClicked && control == kBriefingCloseButton)
            Close();
        else if (code == 0 && control == kBriefingText)
            DrawTextArea(window);
        return 0;
    }

private:
    static constexpr int32_t kScrollMargin = 1;

    int32_t LineHeight() const
    {
        ZP_GRAPHICS* graphics = CoreGraphics();
        ZP_FONTX* font = graphics ? graphics->GetCurrentFont() : nullptr;
        const int32_t height = font ? int32_t(font->GetLineHeight()) : 0;
        return height > 0 ? height : 16;
    }
    int32_t MeasureText() const
    {
        ZP_GRAPHICS* graphics = CoreGraphics();
        ZP_FONTX* font = graphics ? graphics->GetCurrentFont() : nullptr;
        if (briefingText.IsEmpty())
            return 0;
        if (!font)
            return LineHeight();
        return font->DrawTextBox(0, 0, briefingText.GetText(), textRect.right - textRect.left - 2 * kScrollMargin, 0, 0,
                                 kBriefingTextColour, false, false, nullptr);
    }

    CDynamicArray<ZPUID> windows;
    RECT textRect{};
    int32_t scrollTop = 0;
    int32_t scrollPosition = 0;
    CString briefingText;
    int32_t textHeight = 0;
    float stepClock = 0.0f;
};

intptr_t BriefingCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value)
{
    return s_briefingScreen ? s_briefingScreen->OnGuiEvent(window, int32_t(code), int32_t(control), value) : 0;
}

GMMRV_BRIEFING_INTERFACE s_briefingInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_briefingInterfaceScreenName(s_briefingInterfaceScreen, "BriefingInterface");

} // namespace
