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

#include <cstddef>
#include <cstdint>
#include <string>

struct WinWindow;

// Waits up to timeoutMs for the lock file "<folder>/<name>.lock" (the folder
// is created). Null when another process holds it after the wait, or when
// SIGTERM ends the wait early (TerminateRequested; failure stays empty in
// both), or when the folder or the file cannot be made (failure names it and
// the system's reason).
HANDLE AcquireStartLock(const std::string& folder, const char* name, DWORD timeoutMs,
                        std::string* failure = nullptr);
void ReleaseStartLock(HANDLE lock);

// Listens on "<folder>/MorvainOreth.sock". False when the socket cannot be
// made (the game runs without start requests then); failure says why.
bool OpenStartRequestSocket(const std::string& folder, std::string* failure = nullptr);
void CloseStartRequestSocket();
// Called by the message pump; never waits. Takes new connections and reads
// what each has sent so far: a request is gathered across calls, and served
// in the call that completes it. A connection whose request is not whole
// within the deadline, or announces more than the size limit, is dropped.
// Without a window the requests are refused (result 0).
void PollStartRequests(WinWindow* window);
// Connections whose request is still being gathered.
size_t GetPendingStartRequestCount();

// Time a client has from its connection to its last byte.
constexpr DWORD START_REQUEST_DEADLINE_MS = 2000;
// A refused or dropped request is told to the platform notice sink
// (platform_notice.h), one line each.
// The deadline and the clock (milliseconds, monotonic; null = the system's),
// replaceable for tests.
using StartRequestClock = uint64_t (*)();
void SetStartRequestTiming(DWORD deadlineMs, StartRequestClock clock);

// Client side: sends (data value, text) and returns the receiver's result;
// -1 when there is no receiver or the exchange fails.
int32_t SendStartRequest(const std::string& folder, uint32_t dataValue, const std::string& text);
