// The help pages and videos screen ("HelpInterface").

#include "game/screens/gmMRVHelp.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVGameListener.h"
#include "game/core/screens/gmMRVCoreScreens.h"
#include "game/core/world/gmMRVCoreWorldMap.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <Headers/igui.h>

#include <string>
#include <strings.h>

namespace {

enum HelpToken : int32_t
{
    TOKEN_MOVIE = 50,
    TOKEN_FILE = 51,
    TOKEN_NAME = 52,
    TOKEN_DESC = 53,
};

constexpr int32_t kHelpVideoWindow = 50000;
constexpr int32_t kHelpCloseButton = 50010;
constexpr int32_t kHelpListWindow = 50020;
constexpr int32_t kHelpPlayButton = 50030;
constexpr int32_t kHelpFullScreenButton = 50040;
constexpr int32_t kHelpDescWindow = 50050;
constexpr int32_t kHelpTitleWindow = 50060;
constexpr int32_t kHelpBackdropWindow = 50080;
constexpr int32_t kHelpListSelected = 1023;
constexpr int32_t kVideoCallbackEnded = 2;
constexpr int32_t kVideoWindowEnded = 4;

bool HelpEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

std::string HelpTranslated(const CString& id)
{
    const char* text = TranslateText(id.GetText(), "");
    return text ? text : "";
}

// A video's file name without folder and extension.
std::string HelpBareName(const char* path)
{
    std::string name = path ? path : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// The player's options as a video of the whole screen wants them.
void ResetVideoOptions(ZP_GRAPHICS& graphics)
{
    graphics.SetVideoOwnsScreen(true);
    graphics.SetVideoSkipDisabled(false);
    graphics.SetVideoKeepCursor(false);
    graphics.SetVideoHoldFirstFrame(false);
    graphics.SetVideoKeysPause(false);
}

void HelpVideoEnded(void* user, int32_t code, const VideoNotification*)
{
    auto* screen = static_cast<GMMRV_HELP_INTERFACE*>(user);
    if (screen && (code == kVideoCallbackEnded || code == kVideoWindowEnded))
        screen->playingInWindow = false;
}

} // namespace

void AddHelpIndexKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(TOKEN_MOVIE, "movie", "TOKEN_MOVIE");
    parser.AddKeyword(TOKEN_FILE, "file", "TOKEN_FILE");
    parser.AddKeyword(TOKEN_NAME, "name", "TOKEN_NAME");
    parser.AddKeyword(TOKEN_DESC, "desc", "TOKEN_DESC");
}

void ReadHelpIndex(ZP_PARSER& parser, std::vector<HelpEntry>& out)
{
    bool movie = false;
    HelpEntry topic;
    for (int32_t token = parser.GetToken(); !HelpEnd(token); token = parser.GetToken())
    {
        switch (token)
        {
        case TOKEN_MOVIE: movie = true; break;
        case BLOCK_IN:
            topic = HelpEntry();
            if (!movie)
                LogError("MOVIE keyword expected");
            break;
        case BLOCK_OUT:
            out.push_back(topic);
            movie = false;
            break;
        case TOKEN_FILE:
        case TOKEN_NAME:
        case TOKEN_DESC:
        {
            const int32_t value = parser.GetToken();
            if (HelpEnd(value))
                return;
            CString& field = token == TOKEN_FILE ? topic.file : token == TOKEN_NAME ? topic.name : topic.desc;
            field = parser.GetTokenText();
            break;
        }
        default: break;
        }
    }
}

void ParseHelpIndexText(const char* text, int32_t length, const char* fileName, std::vector<HelpEntry>& out)
{
    ZP_PARSER parser(true);
    AddHelpIndexKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text ? text : "", text ? length : 0, CString(fileName ? fileName : ""));
    ReadHelpIndex(parser, out);
}

GMMRV_HELP_INTERFACE::GMMRV_HELP_INTERFACE()
{
    windowList = &windows;
}

bool GMMRV_HELP_INTERFACE::Init()
{
    isOpen = false;
    entries.clear();
    ZP_PARSER parser(true);
    AddHelpIndexKeywords(parser);
    parser.SetLineMode(true);
    char* buffer = nullptr;
    if (!parser.LoadFile("System/Help.ini", &buffer, true))
    {
        LogError("script \"System/Help.ini\" not found");
        return false;
    }
    ReadHelpIndex(parser, entries);
    MemFree(buffer);
    return true;
}

bool GMMRV_HELP_INTERFACE::Open()
{
    LogTrace("GMMRV_HELP_INTERFACE::Open()");
    if (isOpen)
        return true;
    returnToWorldMap = false;
    if (!g_gui)
        return false;
    g_gui->Update();
    if (g_geometry)
        g_geometry->SetRenderToTexture(true, true);
    if (!g_gui->LoadLayout(&windows, "system\\MRVHelpInterface.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        if (g_geometry)
            g_geometry->SetRenderToTexture(false, false);
        return false;
    }
    g_gui->SendMessageById(&windows, kHelpBackdropWindow, 4, intptr_t(0x80000000u), 0);
    g_gui->FindById(&videoWindow, &windows, kHelpVideoWindow);
    g_gui->FindById(&listWindow, &windows, kHelpListWindow);
    g_gui->FindById(&descWindow, &windows, kHelpDescWindow);
    g_gui->FindById(&titleWindow, &windows, kHelpTitleWindow);
    for (const HelpEntry& entry : entries)
    {
        const std::string name = HelpTranslated(entry.name);
        g_gui->SendMessage(&listWindow, 1000, reinterpret_cast<intptr_t>(name.c_str()), 0);
    }
    g_gui->SendMessage(&listWindow, 1031, currentIndex, 0);
    g_gui->SendMessage(&listWindow, 1011, currentIndex, 0);
    isOpen = true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->helpClosed = false;
    if (currentIndex == -1)
        currentIndex = 0;
    ShowEntry();
    if (core && core->View().GetCursorCount() > 0)
        core->SetCursor(0);
    return true;
}

void GMMRV_HELP_INTERFACE::ShowEntry()
{
    // Without topics there is nothing to show or play: the texts stay empty.
    if (entries.empty())
    {
        shownName = "";
        shownDesc = "";
        if (g_gui && windows.GetCount())
        {
            g_gui->SendMessage(&descWindow, 1008, 0, 0);
            g_gui->SetText(&titleWindow, "");
        }
        return;
    }
    const int32_t count = int32_t(entries.size());
    if (currentIndex < 0 || currentIndex >= count)
        currentIndex = ((currentIndex % count) + count) % count;
    const HelpEntry& entry = entries[size_t(currentIndex)];
    shownName = HelpTranslated(entry.name).c_str();
    shownDesc = HelpTranslated(entry.desc).c_str();
    if (g_gui && windows.GetCount())
    {
        g_gui->SendMessage(&listWindow, 1050, currentIndex, 0);
        g_gui->SendMessage(&listWindow, 1031, currentIndex, 0);
        g_gui->SendMessage(&listWindow, 1011, currentIndex, 0);
        g_gui->SendMessage(&descWindow, 1008, 0, 0);
        g_gui->SendMessage(&descWindow, 10422, reinterpret_cast<intptr_t>(shownDesc.GetText()), 0);
        g_gui->SetText(&titleWindow, shownName.GetText());
    }
    PlayVideo(entry.file.GetText(), 0);
    playingInWindow = true;
}

void GMMRV_HELP_INTERFACE::PlayVideo(const char* file, int32_t mode)
{
    if (!isOpen)
        return;
    LogTrace("GMMRV_HELP_INTERFACE::PlayVideo(%s, %d)", file ? file : "", int(mode));
    ZP_GRAPHICS* graphics = CoreGraphics();
    RECT rect{};
    if (g_gui && !videoWindow.IsNull())
        g_gui->GetWindowRect(&videoWindow, &rect);
    const int32_t height = graphics ? graphics->GetScreenHeight() : 1024;
    RECT pixels{LONG(int64_t(rect.left) * height / 1024), LONG(int64_t(rect.top) * height / 1024),
                LONG(int64_t(rect.right) * height / 1024), LONG(int64_t(rect.bottom) * height / 1024)};
    lastVideo = file ? file : "";
    lastVideoMode = mode;
    if (graphics)
    {
        graphics->StopVideo();
        // Inside the screen the cursor stays over the panel's buttons.
        graphics->SetVideoKeepCursor(mode == 0);
        graphics->PlayVideoWithCallback(lastVideo.GetText(), HelpVideoEnded, this, mode == 0 ? &pixels : nullptr);
    }
    playingInWindow = mode == 0;
}

int32_t GMMRV_HELP_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() == 'l')
        returnToWorldMap = message.GetLong() != 0;
    if (message.PeekType() != 's')
        return 0;
    const char* given = message.GetString();
    const std::string command = given ? given : "";
    const int32_t last = int32_t(entries.size()) - 1;
    if (command == "play_next" || command == "play_prev")
    {
        stepIndex += command == "play_next" ? 1 : -1;
        if (command == "play_prev" && stepIndex < 0)
            stepIndex = 0;
        if (stepIndex > last)
            stepIndex = last;
        if (stepIndex < 0)
            stepIndex = 0;
        currentIndex = stepIndex;
        ShowEntry();
    }
    else if (command == "play_video" && message.PeekType() == 's')
    {
        const char* video = message.GetString();
        const std::string wanted = HelpBareName(video);
        for (size_t i = 0; i < entries.size(); ++i)
            if (strcasecmp(HelpBareName(entries[i].file.GetText()).c_str(), wanted.c_str()) == 0)
            {
                stepIndex = currentIndex = int32_t(i);
                ShowEntry();
            }
    }
    return 0;
}

int32_t GMMRV_HELP_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t value)
{
    if (!isOpen)
        return 0;
    if (code == kWindowClicked && control == kHelpCloseButton)
    {
        if (g_gui)
            g_gui->Update();
        Close();
    }
    else if (code == kWindowClicked && (control == kHelpPlayButton || control == kHelpFullScreenButton))
    {
        const bool inside = currentIndex >= 0 && size_t(currentIndex) < entries.size();
        const CString file = inside ? entries[size_t(currentIndex)].file : CString();
        PlayVideo(file.GetText(), control == kHelpPlayButton ? 0 : 1);
    }
    else if (code == kHelpListSelected && control == kHelpListWindow)
    {
        currentIndex = int32_t(value);
        ShowEntry();
    }
    return 0;
}

void GMMRV_HELP_INTERFACE::Close()
{
    LogTrace("GMMRV_HELP_INTERFACE::Close()");
    if (!isOpen)
        return;
    DestroyWindows(windows);
    videoWindow = descWindow = listWindow = titleWindow = ZPUID();
    isOpen = false;
    ZP_GRAPHICS* graphics = CoreGraphics();
    if (graphics)
        graphics->StopVideo();
    if (g_geometry)
        g_geometry->SetRenderToTexture(false, false);
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->helpClosed = true;
    if (graphics)
        ResetVideoOptions(*graphics);
    playingInWindow = false;
    if (returnToWorldMap && core && !core->Screens().IsInterfaceOpen("WorldMapInterface"))
    {
        core->ShowInterface("WorldMapInterface", false);
        core->Sound().PlayModeMusic();
        // The view the map had before the help took it; the camera moves
        // again only when no other screen holds it.
        core->World().RestoreSavedMapView();
        core->Listener().OnSetCameraControl(core->Screens().IsCameraControlAllowed());
    }
    returnToWorldMap = false;
}

namespace {

GMMRV_HELP_INTERFACE s_helpInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_helpInterfaceScreenName(s_helpInterfaceScreen, "HelpInterface");

} // namespace
