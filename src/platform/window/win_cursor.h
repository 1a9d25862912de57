#pragma once
// Cursors of the window layer: cursor files (".cur", ".ico", ".ani") loaded
// as SDL colour cursors, the current cursor and the window class's cursor.
// An animated cursor steps its frames at their rates while it is the current
// one; the message pump drives it.
//
// A cursor handle is a 32-bit number (as the platform's window handles are),
// so it fits the LONG of SetClassLongA; it never holds an address, and a
// destroyed handle is refused, never reused.
//
// Where the video driver has no cursors (SDL's offscreen driver) the handles
// work all the same: they keep their pictures and their animation, only no
// picture reaches a screen.

#include "platform/win32/win_types.h"

#include <cstdint>

struct WinCursorHandle;
using HCURSOR = WinCursorHandle*;

constexpr int GCL_HCURSOR = -12;


inline LONG CursorHandleToLong(HCURSOR cursor)
{
    return LONG(uint32_t(reinterpret_cast<uintptr_t>(cursor)));
}
inline HCURSOR CursorHandleFromLong(LONG value)
{
    return reinterpret_cast<HCURSOR>(uintptr_t(uint32_t(value)));
}

// An engine name ("Resources\Interface\Cursors\arrow.cur"), resolved as every
// file name is. Null on failure with the last error set: the file's own
// error when it cannot be read, ERROR_INVALID_DATA when it is no cursor file
// or a broken one (the reason goes to the cursor report).
HCURSOR LoadCursorFromFileA(const char* fileName);
// The system cursors by their resource numbers; instance must be null.
using HINSTANCE = struct WinInstanceTag*;
#define IDC_ARROW (reinterpret_cast<const char*>(uintptr_t(32512)))
#define IDC_SIZEWE (reinterpret_cast<const char*>(uintptr_t(32644)))
// IDC_ARROW or IDC_SIZEWE as SDL system cursors; the same handle on every
// load. Null with ERROR_INVALID_PARAMETER for any other name.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Also stops it being the current or the class cursor.
BOOL DestroyCursor(HCURSOR cursor);
// Makes the cursor the one shown (null: no picture) and returns the one
// before; an unknown handle changes nothing and gives null. Setting the
// current cursor again keeps its animation where it is; another one starts
// at its first step.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// GCL_HCURSOR only: the cursor the window shows whenever the pointer moves
// over it (null: the current one stays). value is CursorHandleToLong of a
// cursor or 0. Returns the one before, 0 on failure with the last error set.
DWORD SetClassLongA(HWND window, int index, LONG value);
DWORD GetClassLongA(HWND window, int index);

// The clock of the animation (milliseconds, monotonic; null: GetTickCount),
// replaceable for tests.
using CursorClock = uint64_t (*)();
void SetCursorClock(CursorClock clock);

// Hooks of the window layer: the pump steps the animation of the current
// cursor; pointer motion over the window shows the class cursor; SDL's
// cursors are given back before SDL stops.
void StepCursorAnimation();
void ApplyClassCursor();
void ReleaseSdlCursors();

// The frame of the cursor's picture list shown now (0 for a still cursor);
// -1 for an unknown handle.
int GetCursorFrameIndex(HCURSOR cursor);
// Whether the current cursor has reached the screen as an SDL cursor (false
// where the driver has none).
bool IsCursorOnScreen();
