#pragma once
// The loading screens. A load blocks the main loop; the file service keeps
// them drawn through its loading-screen hook: the plain progress screen
// ("ProgressLoading") with its bar, and the mission loading screen
// ("MRVProgressLoading") with the briefing picture, title, scrolling text,
// speech or music and the continue control shown when the load is done.

#include "files/zp_io_service.h"
#include "game/core/gmMRVInterface.h"
#include "kernel/zp_string.h"

#include <cstddef>
#include <cstdint>

class GMMRV_PROGRESS_LOADING_INTERFACE;

// The file service's loading-screen object of a progress screen: it moves
// the bar to the service's load counter and draws the owner's windows.
class ZPLoadingScreenListener final : public ZPLoadingScreen
{
public:
    void Draw() override { DrawNow(); }
    // Always true.
    bool DrawNow();

    GMMRV_PROGRESS_LOADING_INTERFACE* owner = nullptr;
    ZPUID bar;
};

class GMMRV_PROGRESS_LOADING_INTERFACE : public GMMRV_INTERFACE
{
public:
    GMMRV_PROGRESS_LOADING_INTERFACE() { windowList = &windows; }

    bool Open() override;
    // Closes the windows; the listener leaves the file service when this
    // screen put it there, so a later load draws nothing of a closed screen.
    void Close() override;
    int32_t OnMessage(MESSAGE& message) override;

    // Whether the file service holds this screen's listener.
    bool IsListenerRegistered() const;

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    ZPUID bar;
    ZPLoadingScreenListener listener;

protected:
    void CloseWindows();
    void RegisterListener(const ZPUID& barWindow);
    void UnregisterListener();
};

// What a briefing file names: the picture, the speech and the music.
struct BriefingFile
{
    CString backTexture;
    CString soundFile;
    CString musicFile;
};
// The keywords of briefing files, ids 50 to 52.
enum BriefingFileToken : int32_t
{
    BRIEFING_BACK_TEXTURE = 50,
    BRIEFING_SOUNDFILE = 51,
    BRIEFING_MUSICFILE = 52,
};
// Reads a briefing file's text (text[length] need not be 0); other keywords
// are passed over, the last value of a keyword wins. False for no text.
bool ReadBriefingFileText(const char* text, size_t length, const char* fileName, BriefingFile& out);
// "resources/briefing/" + name + ".ini"; false when it cannot be read.
bool ReadBriefingFile(const char* briefingName, BriefingFile& out);

class GMMRV_MISSION_LOADING_INTERFACE final : public GMMRV_PROGRESS_LOADING_INTERFACE
{
public:

    bool Open() override { return Start(-1); }
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;
    // Opens the screen with a fixed total (0 and -1: none).
    virtual bool Start(int32_t total);

    // The data, in order.
    int32_t fixedTotal = -1;
    bool complete = false;
    bool briefingSpeech = true;
    int32_t closeCountdown = 0;
    ZPUID continueWindow;
    ZPUID briefingSound;
    // The briefing's music file when it plays (what tools watch).
    CString briefingMusic;

private:
    void ShowBriefing(const char* name, const char* title);
    void PlayBriefingSound(const BriefingFile& file);
    void StopBriefingSound();
    void ShowCompletion();
};
