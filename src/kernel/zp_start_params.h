#pragma once
// The process's start parameters: the start mode read from the command line,
// the extra items of "-i", the file moves a mod download asks for, and the
// arguments of a requested restart.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

constexpr int32_t START_MODE_SINGLE = 1;
constexpr int32_t START_MODE_HOTSEAT = 2;
constexpr int32_t START_MODE_LOADGAME = 4;
constexpr int32_t START_MODE_EDITOR = 8;
constexpr int32_t START_MODE_OPENAUTOMATE = 16;
constexpr int32_t START_MODE_MULTIPLAYER = 32;
constexpr int32_t START_MODE_CONNECT = 64;
constexpr int32_t START_MODE_JOIN_INVITE = 128;
constexpr int32_t START_MODE_EDITOR_MODAL = 264;
constexpr int32_t START_MODE_REPLAY = 2048;
constexpr int32_t START_MODE_CAMPAIGN = 4096;
constexpr int32_t START_MODE_JOIN_RESTART = 8192;

struct PendingMove
{
    CString from;
    CString to;
};

struct StartParams
{
    int32_t startMode = 0;
    CString startArgument;
    CDynamicArray<CString> extraItems;
    CDynamicArray<PendingMove> pendingMoves;
    bool restart = false;
    CDynamicArray<CString> restartArguments;
    // "-e" and "-em": the window keeps its caption even at desktop size.
    bool keepFrame = false;
    // "-install" was given.
    bool installRequested = false;

    void Clear();
    // In list order; failures are ignored. A null path is an empty text.
    void ExecutePendingMoves();
};

// The one instance of the process.
StartParams& GetStartParams();

// Cuts at blanks, tabs, CR and LF outside double quotes; quotes toggle and
// are dropped.
CDynamicArray<CString> SplitCommandLine(const char* text);
void ParseCommandLineArgs(StartParams& params, const CDynamicArray<CString>& args);
void ParseCommandLine(StartParams& params, const char* text);

// "Single", "Hotseat", ... for the codes that have a name; null otherwise.
const char* GetStartModeName(int32_t code);
