#pragma once
// The video help ("HelpInterface"): the topics of "System/Help.ini", each
// with a title, a description and a video that plays inside the screen or
// on the whole screen.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class ZP_PARSER;

struct HelpEntry
{
    CString file;
    CString name;
    CString desc;
};

// The keywords of the help index (ids 50 to 53).
void AddHelpIndexKeywords(ZP_PARSER& parser);
// Reads "movie { file F name N desc D }" blocks; a block without "movie"
// before it is logged ("MOVIE keyword expected") and read all the same.
void ReadHelpIndex(ZP_PARSER& parser, std::vector<HelpEntry>& out);
void ParseHelpIndexText(const char* text, int32_t length, const char* fileName, std::vector<HelpEntry>& out);

class GMMRV_HELP_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_HELP_INTERFACE();

    bool Init() override;
    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    // Plays a video in the video window's place (mode 0) or on the whole
    // screen (mode 1); only while open.
    void PlayVideo(const char* file, int32_t mode);
    void ShowEntry();

    std::vector<HelpEntry> entries;
    int32_t currentIndex = -1;
    int32_t stepIndex = -1;
    bool playingInWindow = false;
    bool returnToWorldMap = false;
    // The times the world-map HUD's help button opened the screen.
    int32_t openCount = 0;
    // The video started last (what tests and tools watch) and its mode.
    CString lastVideo;
    int32_t lastVideoMode = -1;
    // The title and description shown last, translated.
    CString shownName;
    CString shownDesc;

private:
    CDynamicArray<ZPUID> windows;
    ZPUID videoWindow;
    ZPUID descWindow;
    ZPUID listWindow;
    ZPUID titleWindow;
};
