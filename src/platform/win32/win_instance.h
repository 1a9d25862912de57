#pragma once
// One running game per user folder, and start-mode requests from other
// processes of the same user.
//
// The start lock is an flock on a file in the user folder, held for the whole
// run. Start requests come through a Unix socket in the user folder that only
// its owner may open (0600), and each peer's user id is checked again; a
// request is handed to the window procedure as WM_COPYDATA and the
// procedure's result is sent back.

#include "platform/win32/win_types.h"

#include <cstdint>
#include <string>

struct WinWindow;

// Waits up to timeoutMs for the lock file "<folder>/<name>.lock" (the folder
// is created). Null when another process holds it after the wait, or when the
// file cannot be made.
HANDLE AcquireStartLock(const std::string& folder, const char* name, DWORD timeoutMs);
void ReleaseStartLock(HANDLE lock);

// Listens on "<folder>/MorvainOreth.sock". False when the socket cannot be
// made (the game runs without start requests then).
bool OpenStartRequestSocket(const std::string& folder);
void CloseStartRequestSocket();
// Serves waiting requests; called by the message pump. Without a window the
// requests are refused (result 0).
void PollStartRequests(WinWindow* window);

// Client side: sends (data value, text) and returns the receiver's result;
// -1 when there is no receiver or the exchange fails.
int32_t SendStartRequest(const std::string& folder, uint32_t dataValue, const std::string& text);
