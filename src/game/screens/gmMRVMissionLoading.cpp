// The mission loading screen ("MRVProgressLoading") and the reader of
// briefing files.

#include "game/screens/gmMRVProgressLoading.h"

#include "game/core/gmMRVBriefing.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"

#include <Headers/igui.h>

#include <string>
#include <strings.h>

namespace {

// The ids below are looked up with FindById among the windows of the loaded layout, so they have
// to match the ids that MRVProgressLoading.rs uses.
constexpr int32_t kMissionBar = 56001;
constexpr int32_t kMissionTopBand = 53464644;
constexpr int32_t kMissionBottomBand = 78672343;
constexpr int32_t kMissionPicture = 45455788;
constexpr int32_t kMissionPictureFrame = 45656546;
constexpr int32_t kMissionTitle = 54353453;
constexpr int32_t kMissionText = 23423423;
constexpr int32_t kMissionContinue = 34543534;
constexpr uint32_t kWindowNoPicture = 44;
constexpr int32_t kSoundUpdatePhase = 4;

// Null without a kernel. The callers test the result before they use it.
SoundService* MissionSoundService()
{
    return g_kernel ? static_cast<SoundService*>(g_kernel->FindService("SoundService")) : nullptr;
}

bool BriefingTextEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA || token == BLOCK_OUT;
}

// The rectangle is zeroed first, so without the GUI the caller gets a box of no size instead of
// random numbers.
RECT WindowRect(const ZPUID& window)
{
    RECT rect{};
    if (g_gui)
        g_gui->GetWindowRect(&window, &rect);
    return rect;
}

// Uses g_gui without a test. Start is the one caller and has already returned if there is no GUI.
void SetWindowBox(const ZPUID& window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    g_gui->SetWindowPos(&window, x, y, width, height, 1);
}

// Whether the file service clears the screen before it draws the loading
// screen during a load: not while the screen's own bands and picture cover
// it.
void SetClearBeforeLoadingScreen(bool clear)
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetClearEachFrame(clear);
}

} // namespace

// ---------------------------------------------------------------------------
// Briefing files

namespace {

// Expects a keyword followed by its value and skips tokens that are no briefing keyword. A
// repeated keyword overwrites the earlier value, and a field whose keyword is absent keeps what
// the caller had in it.
void ReadBriefingTokens(ZP_PARSER& parser, BriefingFile& out)
{
    for (int32_t token = parser.GetToken(); !BriefingTextEnd(token); token = parser.GetToken())
    {
        CString* field = token == BRIEFING_BACK_TEXTURE ? &out.backTexture
                         : token == BRIEFING_SOUNDFILE  ? &out.soundFile
                         : token == BRIEFING_MUSICFILE  ? &out.musicFile
                                                        : nullptr;
        if (!field)
            continue;
        const int32_t value = parser.GetToken();
        if (BriefingTextEnd(value))
        {
            parser.Warning("a briefing keyword without its value");
            break;
        }
        *field = parser.GetTokenText();
    }
}

void AddBriefingKeywords(ZP_PARSER& parser)
{
    // Both readers call this before they hand the parser its text, so that the keywords are known
    // when the first token is read.
    parser.SetLineMode(true);
    parser.AddKeyword(BRIEFING_BACK_TEXTURE, "back_texture", "BRIEFING_BACK_TEXTURE");
    parser.AddKeyword(BRIEFING_SOUNDFILE, "soundfile", "BRIEFING_SOUNDFILE");
    parser.AddKeyword(BRIEFING_MUSICFILE, "musicfile", "BRIEFING_MUSICFILE");
}

} // namespace

// False means that the text could not be taken at all. True says nothing about the content: a text
// without any keyword also gives true and leaves the fields as they were.
bool ReadBriefingFileText(const char* text, size_t length, const char* fileName, BriefingFile& out)
{
    // The parser takes the length as int32_t, so a longer text would be cut or turn negative in
    // the cast below.
    if (!text || length > size_t(INT32_MAX))
        return false;
    // The parser wants a terminated text.
    std::string copy(text, length);
    // Declared after the copy and therefore destroyed before it, so the text outlives the parser
    // that reads it.
    ZP_PARSER parser(true);
    AddBriefingKeywords(parser);
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString(fileName ? fileName : ""));
    ReadBriefingTokens(parser, out);
    return true;
}

// The name comes without folder and extension: "intro" reads "resources/briefing/intro.ini". When
// it returns false, the fields are untouched.
bool ReadBriefingFile(const char* briefingName, BriefingFile& out)
{
    if (!briefingName || !*briefingName)
        return false;
    const std::string file = std::string("resources/briefing/") + briefingName + ".ini";
    ZP_PARSER parser(true);
    AddBriefingKeywords(parser);
    char* buffer = nullptr;
    if (!parser.LoadFile(file.c_str(), &buffer, true))
        return false;
    ReadBriefingTokens(parser, out);
    // The buffer was handed out by LoadFile and is released here, after the last token has been
    // read.
    MemFree(buffer);
    return true;
}

// ---------------------------------------------------------------------------
// The screen

bool GMMRV_MISSION_LOADING_INTERFACE::Start(int32_t total)
{
    // -1 stands for "no fixed maximum". Start(0) leaves the choice to the 'l' message, while
    // Start(1200) keeps 1200 whatever that message says.
    fixedTotal = total == 0 ? -1 : total;
    // Has to run before the flags are reset, because Close reads complete to decide whether the
    // listener is unregistered.
    Close();
    complete = false;
    closeCountdown = 0;
    if (!g_gui || !g_gui->LoadLayout(&windows, "system\\MRVProgressLoading.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->Screens().CloseInterface("SelectCompany");
    g_gui->FindById(&bar, &windows, kMissionBar);
    g_gui->ShowWindow(&bar, kShowWindow);
    ZPUID picture;
    g_gui->FindById(&picture, &windows, kMissionPicture);
    g_gui->ShowWindow(&picture, kHideWindow);

    RECT screen{};
    g_gui->GetVirtualScreenRect(&screen);
    const int32_t width = int32_t(screen.right - screen.left);
    const int32_t height = int32_t(screen.bottom - screen.top);
    ZPUID top, bottom;
    g_gui->FindById(&top, &windows, kMissionTopBand);
    g_gui->FindById(&bottom, &windows, kMissionBottomBand);
    // Both heights are read before the bands are moved, since the height is the one thing kept
    // from the layout.
    const RECT topRect = WindowRect(top);
    const RECT bottomRect = WindowRect(bottom);
    SetWindowBox(top, 0, 0, width, int32_t(topRect.bottom - topRect.top));
    const int32_t bottomHeight = int32_t(bottomRect.bottom - bottomRect.top);
    // The lower band sits on the bottom edge: on a screen 1080 high, a band of 100 starts at 980.
    SetWindowBox(bottom, 0, height - bottomHeight, width, bottomHeight);

    RegisterListener(bar);
    ZPUID frame;
    g_gui->FindById(&frame, &windows, kMissionPictureFrame);
    g_gui->ShowWindow(&frame, kHideWindow);
    g_gui->FindById(&continueWindow, &windows, kMissionContinue);
    const RECT barRect = WindowRect(bar);
    // The bar keeps its top and height from the layout and is stretched over the whole width.
    SetWindowBox(bar, 0, int32_t(barRect.top), width, int32_t(barRect.bottom - barRect.top));
    g_gui->SendMessage(&continueWindow, kWindowSetFade, 1, 0);
    g_gui->ShowWindow(&continueWindow, kHideWindow);
    const RECT continueRect = WindowRect(continueWindow);
    const int32_t continueWidth = int32_t(continueRect.right - continueRect.left);
    // Centred across the screen: with a width of 1920 and a button of 200, the left edge is at
    // (1920 - 200) / 2 = 860.
    g_gui->MoveWindow(&continueWindow, (width - continueWidth) / 2, int32_t(continueRect.top));
    // A provisional maximum, which stands until the 'l' message brings the real one.
    g_gui->SendMessage(&bar, kBarSetMaximum, kBarOpenMaximum, 0);
    // Set only once the windows are in place. PlayBriefingSound refuses to start before that, and
    // Close reports a pending briefing only for an open screen.
    isOpen = true;
    SetClearBeforeLoadingScreen(false);
    return true;
}

// The type of the first value selects the action: 'l' is the total of the bar, 'b' whether speech
// is wanted, 's' a briefing name with an optional title. The 'b' message has to come before the
// name, because showing the briefing starts its sound at once.
int32_t GMMRV_MISSION_LOADING_INTERFACE::OnMessage(MESSAGE& message)
{
    switch (message.PeekType())
    {
    case 'l':
    {
        const int32_t total = message.GetLong();
        if (g_gui)
        {
            const int32_t maximum = fixedTotal != -1 ? fixedTotal : total;
            g_gui->SendMessage(&bar, kBarSetMaximum, intptr_t(uint32_t(maximum)), 0);
            g_gui->SendMessage(&bar, kBarLockMaximum, 1, 0);
        }
        break;
    }
    case 'b': briefingSpeech = message.GetBool(); break;
    case 's':
    {
        const CString name = message.GetString();
        if (name.EqualNoCase("playerside"))
            break;
        // The title may be missing. If no second string follows, an empty one is used.
        const CString title = message.PeekType() == 's' ? CString(message.GetString()) : CString();
        ShowBriefing(name.GetText(), title.GetText());
        break;
    }
    default: break;
    }
    return 0;
}

// The name is either a briefing or the word "close", which loads nothing and starts the countdown
// to the end of the load.
void GMMRV_MISSION_LOADING_INTERFACE::ShowBriefing(const char* name, const char* title)
{
    const char* translated = TranslateText(title, nullptr);
    if (strcasecmp(name, "close") == 0)
    {
        // Update counts down before it tests, so the value goes 2, 1, 0 and ShowCompletion runs in
        // the second Update from here.
        closeCountdown = 2;
        if (g_ioService)
            g_ioService->LoadMarker("SCENE LOADED");
        return;
    }
    if (!g_gui)
        return;
    CString text;
    ReadBriefingScrollText(name, text);
    g_gui->SetTextById(&windows, kMissionTitle, translated);
    g_gui->SetTextById(&windows, kMissionText, text.GetText());
    BriefingFile file;
    // The result can be ignored: without a file the fields stay empty, which selects the branch
    // without a picture and plays nothing.
    ReadBriefingFile(name, file);
    ZPUID picture;
    g_gui->FindById(&picture, &windows, kMissionPicture);
    // The window answers 0 if it did not take the picture, and the screen then goes on as if none
    // had been named.
    if (!file.backTexture.IsEmpty() &&
        g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(file.backTexture.GetText()), 0) != 0)
    {
        SetClearBeforeLoadingScreen(true);
        g_gui->ShowWindow(&picture, kShowWindow);
        ZPUID frame;
        g_gui->FindById(&frame, &windows, kMissionPictureFrame);
        g_gui->ShowWindow(&frame, kShowWindow);
    }
    else
    {
        g_gui->SendMessage(&picture, kWindowNoPicture, 1, 0);
        g_gui->ShowWindow(&picture, kShowWindow);
    }
    PlayBriefingSound(file);
}

void GMMRV_MISSION_LOADING_INTERFACE::StopBriefingSound()
{
    if (briefingSound.IsNull())
        return;
    if (SoundResource* sound = SoundFromId(briefingSound))
        sound->Stop();
    if (SoundService* service = MissionSoundService())
        service->ReleaseSound(briefingSound);
    // Clearing the id makes a second call return at the top, so the sound is not released twice.
    briefingSound = ZPUID();
}

// Speech comes first, and music is the substitute when speech is unwanted, not named or cannot be
// created. A briefing that names neither leaves the current sound alone.
void GMMRV_MISSION_LOADING_INTERFACE::PlayBriefingSound(const BriefingFile& file)
{
    SoundService* service = MissionSoundService();
    if ((file.soundFile.IsEmpty() && file.musicFile.IsEmpty()) || !service || !isOpen)
        return;
    // Also empties briefingSound, so the lookup below cannot find the speech of an earlier
    // briefing.
    StopBriefingSound();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->Sound().StopMusic();
    briefingMusic = "";
    if (briefingSpeech && !file.soundFile.IsEmpty())
        briefingSound = service->CreateSound(file.soundFile.GetText(), false);
    if (SoundResource* sound = SoundFromId(briefingSound))
        sound->Play(false);
    else
    {
        briefingSound = ZPUID();
        if (!file.musicFile.IsEmpty() && core)
        {
            briefingMusic = file.musicFile;
            core->Sound().PlayMusic(file.musicFile.GetText(), true, false);
        }
    }
}

void GMMRV_MISSION_LOADING_INTERFACE::Update()
{
    // The network and the lobbies go on during the load.
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Net().Net_ServiceDuringLoad();
    if (SoundService* service = MissionSoundService())
        service->Process(kSoundUpdatePhase);
    // Zero means that no countdown is running. The first test keeps it from going below zero.
    if (closeCountdown != 0 && --closeCountdown == 0)
        ShowCompletion();
}

// Fills the bar and the load counter to the same maximum, then lets the player continue.
void GMMRV_MISSION_LOADING_INTERFACE::ShowCompletion()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core && core->View().GetCursorCount() > 0)
        core->SetCursor(0);
    uint32_t maximum = 0;
    if (g_gui)
    {
        maximum = uint32_t(g_gui->SendMessage(&bar, kBarGetMaximum, 0, 0));
        g_gui->SendMessage(&bar, kBarSetPosition, intptr_t(maximum), 0);
    }
    if (g_ioService)
    {
        // The counter is enabled just for this one value and disabled again right after it.
        g_ioService->EnableLoadCounter(true);
        g_ioService->SetLoadCounter(maximum);
        g_ioService->EnableLoadCounter(false);
    }
    // Set ahead of the GUI test, so Close knows of the finished load even without a GUI. Until
    // then OnGuiEvent ignores the continue button.
    complete = true;
    if (!g_gui)
        return;
    // In a network game the button stays hidden, so no click on it can end the screen.
    if (!core || core->networkGame == 0)
    {
        g_gui->SendMessage(&continueWindow, kWindowSetFade, 0, 0);
        g_gui->ShowWindow(&continueWindow, kShowWindow);
    }
    g_gui->ShowWindow(&bar, kHideWindow);
}

int32_t GMMRV_MISSION_LOADING_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (code != kWindowClicked || !complete || !g_gui || control != g_gui->GetWindowId(&continueWindow))
        return 0;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().SwitchInterfaceFaded("Start", id);
    return 0;
}

void GMMRV_MISSION_LOADING_INTERFACE::SwitchTo(const char* name)
{
    // The screen closes only for a switch to "Start", the name that the continue button requests.
    // A null name counts as empty, since strcasecmp must not be given null.
    if (strcasecmp(name ? name : "", "Start") != 0)
        return;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().CloseInterface(GetName().GetText());
    else
        Close();
    // The benchmark automation counts the frame here once it exists.
}

// Also called by Start, so it has to cope with a screen that was never opened.
void GMMRV_MISSION_LOADING_INTERFACE::Close()
{
    SetClearBeforeLoadingScreen(true);
    GMMRVCORE* core = GMMRVCORE::Get();
    // Taken before the windows are closed. It can be true only with a core, which is why the block
    // below uses core without testing it again.
    const bool briefingPending = isOpen && core && core->briefingPending;
    StopBriefingSound();
    if (core)
        core->Sound().StopMusic();
    briefingMusic = "";
    CloseWindows();
    if (briefingPending)
    {
        if (g_ioService)
            g_ioService->LoadMarker("BRIEFING COMPLETE");
        core->SendScriptEvent("", "", "Briefing Complete", 0);
        // Cleared after the event, so that closing again does not send it a second time.
        core->briefingPending = false;
    }
    if (complete)
    {
        if (g_gui)
            g_gui->SendMessage(&bar, kBarLockMaximum, 0, 0);
        UnregisterListener();
    }
}

namespace {

GMMRV_MISSION_LOADING_INTERFACE s_missionLoadingScreen;
// Has to follow the screen, because objects in one source file are constructed in the order of
// their definition and this one takes a reference to it.
GMMRV_SCREEN_REGISTRATION s_missionLoadingScreenName(s_missionLoadingScreen, "MRVProgressLoading");

} // namespace
