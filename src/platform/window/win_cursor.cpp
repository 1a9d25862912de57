/*
 * Maps handle numbers to loaded cursors and shows the current one through SDL. Loading only parses
 * and stores; SDL objects are made frame by frame in Show, which SetCursor, DestroyCursor and
 * StepCursorAnimation call when the picture may have changed. The current cursor and the class
 * cursor are both kept as numbers, 0 for none, and ApplyClassCursor makes the second the current
 * one. ReleaseSdlCursors drops the SDL objects but keeps the handles and their animation state; it
 * has to run while SDL video is still up for the objects to be freed. The state is in file statics
 * without a lock.
 */
#include "platform/window/win_cursor.h"

#include "platform/win32/path_resolver.h"
#include "platform/win32/platform_notice.h"
#include "platform/win32/win_cursor_file.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "platform/win32/win_time.h"
#include "platform/window/win_window.h"

#include <SDL.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct LoadedCursor
{
    CursorFile file;
    // One per frame, made when first shown; null where SDL has none.
    std::vector<SDL_Cursor*> sdl;
    // Tells a frame not made yet from one SDL could not make, so a failed creation is not repeated
    // at every Show. Runs parallel to sdl.
    std::vector<bool> tried;
    // An index into file.steps, not a frame number: two steps may show the same frame. stepStart
    // is the time, by Now(), at which this step began.
    size_t step = 0;
    uint64_t stepStart = 0;
    // A system cursor (SDL_SystemCursor number) has no file; -1 otherwise.
    int systemCursor = -1;
};

std::map<uint32_t, std::unique_ptr<LoadedCursor>> s_cursors;
uint32_t s_nextHandle = 0x10001;
uint32_t s_current = 0;
uint32_t s_classCursor = 0;
SDL_Cursor* s_blank = nullptr;
bool s_blankTried = false;
bool s_onScreen = false;
CursorClock s_clock = nullptr;

uint64_t Now()
{
    return s_clock ? s_clock() : uint64_t(GetTickCount());
}

uint32_t HandleNumber(HCURSOR cursor)
{
    return uint32_t(reinterpret_cast<uintptr_t>(cursor));
}

HCURSOR HandleOf(uint32_t number)
{
    return reinterpret_cast<HCURSOR>(uintptr_t(number));
}

LoadedCursor* Find(uint32_t number)
{
    auto found = s_cursors.find(number);
    return found == s_cursors.end() ? nullptr : found->second.get();
}

// The reasons for refused cursor files, one line each ("<file>: <reason>").
void Report(const std::string& line)
{
    PlatformNotice("%s", line.c_str());
}

bool VideoRunning()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

SDL_Cursor* MakeSdlCursor(const CursorImage& image)
{
    // The surface borrows the image's pixels instead of copying them, so the image must outlive
    // it. A row is width * 4 bytes, which means 32-bit pixels packed without padding. SDL takes a
    // non-const pointer, hence the cast.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(image.pixels.data()), int(image.width), int(image.height), 32, int(image.width * 4),
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, int(image.hotX), int(image.hotY));
    SDL_FreeSurface(surface);
    return cursor;
}

SDL_Cursor* BlankCursor()
{
    if (!s_blankTried)
    {
        s_blankTried = true;
        CursorImage image;
        image.width = image.height = 1;
        // Zero in ARGB is a fully transparent pixel, so this cursor shows nothing.
        image.pixels.assign(1, 0);
        s_blank = MakeSdlCursor(image);
    }
    return s_blank;
}

size_t ShownFrame(const LoadedCursor& cursor)
{
    // A cursor without steps has just its first picture to show; the system cursors rely on this
    // with their single slot.
    return cursor.file.steps.empty() ? 0 : cursor.file.steps[cursor.step].frame;
}

// Puts the current cursor's frame on the screen, where there is one.
void Show()
{
    // Cleared first so that each early way out leaves it false; it turns true only once SDL has
    // been given a cursor.
    s_onScreen = false;
    if (!VideoRunning())
        return;
    LoadedCursor* cursor = Find(s_current);
    SDL_Cursor* sdl = nullptr;
    if (!cursor)
        sdl = BlankCursor();
    else
    {
        size_t frame = ShownFrame(*cursor);
        // Made on first use because a cursor may be loaded before video runs, and only frames that
        // are really shown cost an SDL object.
        if (!cursor->tried[frame])
        {
            cursor->tried[frame] = true;
            cursor->sdl[frame] = cursor->systemCursor >= 0
                                     ? SDL_CreateSystemCursor(SDL_SystemCursor(cursor->systemCursor))
                                     : MakeSdlCursor(cursor->file.frames[frame]);
        }
        sdl = cursor->sdl[frame];
    }
    if (sdl)
    {
        SDL_SetCursor(sdl);
        s_onScreen = true;
    }
}

void FreeSdl(LoadedCursor& cursor)
{
    for (size_t i = 0; i < cursor.sdl.size(); ++i)
    {
        // Once video has stopped the pointers are only forgotten, not handed to SDL. Clearing
        // tried lets a later Show make the frames again.
        if (cursor.sdl[i] && VideoRunning())
            SDL_FreeCursor(cursor.sdl[i]);
        cursor.sdl[i] = nullptr;
        cursor.tried[i] = false;
    }
}

// Total time of one round of the animation, in milliseconds.
uint64_t CycleMs(const LoadedCursor& cursor)
{
    uint64_t total = 0;
    for (const CursorStep& step : cursor.file.steps)
        total += CursorJiffiesToMs(step.jiffies);
    return total;
}

} // namespace

HCURSOR LoadCursorFromFileA(const char* fileName)
{
    if (!fileName || !*fileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = ResolvePath(fileName);
    std::string bytes;
    if (!ReadWholeFile(path.c_str(), bytes, CURSOR_MAX_FILE_SIZE))
        return nullptr;   // the file layer set the last error
    auto cursor = std::make_unique<LoadedCursor>();
    std::string error;
    if (!ParseCursorFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), cursor->file, error))
    {
        Report(std::string(fileName) + ": " + error);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // One slot per picture, not per step, so steps that repeat a frame share its SDL cursor.
    cursor->sdl.assign(cursor->file.frames.size(), nullptr);
    cursor->tried.assign(cursor->file.frames.size(), false);
    uint32_t number = s_nextHandle++;
    s_cursors[number] = std::move(cursor);
    return HandleOf(number);
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name)
{
    int system = -1;
    // The IDC names are numbers cast to pointers, so they are compared as pointers and must not be
    // read as strings.
    if (!instance && name == IDC_ARROW)
        system = SDL_SYSTEM_CURSOR_ARROW;
    else if (!instance && name == IDC_SIZEWE)
        system = SDL_SYSTEM_CURSOR_SIZEWE;
    if (system < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The system cursors are shared: every load gives the same handle.
    for (auto& entry : s_cursors)
        if (entry.second->systemCursor == system)
            return HandleOf(entry.first);
    // The handle is shared, so DestroyCursor on it ends it for every holder; the next load then
    // makes a new entry with a new number.
    auto cursor = std::make_unique<LoadedCursor>();
    cursor->systemCursor = system;
    cursor->sdl.assign(1, nullptr);
    cursor->tried.assign(1, false);
    uint32_t number = s_nextHandle++;
    s_cursors[number] = std::move(cursor);
    return HandleOf(number);
}

BOOL DestroyCursor(HCURSOR handle)
{
    uint32_t number = HandleNumber(handle);
    LoadedCursor* cursor = Find(number);
    if (!cursor)
    {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    if (s_classCursor == number)
        s_classCursor = 0;
    if (s_current == number)
    {
        // SDL must not keep showing a cursor that is about to go.
        s_current = 0;
        Show();
    }
    // Comes after Show has switched SDL to the blank cursor and before the erase, which would drop
    // the pointers without freeing them.
    FreeSdl(*cursor);
    s_cursors.erase(number);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR handle)
{
    uint32_t number = HandleNumber(handle);
    LoadedCursor* cursor = Find(number);
    // 0 is valid and means no picture; only a non-zero number without an entry is refused. Null is
    // also returned when no cursor was set before, so the last error tells the cases apart only
    // after a failure.
    if (number != 0 && !cursor)
    {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    uint32_t previous = s_current;
    if (number != previous)
    {
        s_current = number;
        if (cursor)
        {
            // Set before Show, which picks the frame from step.
            cursor->step = 0;
            cursor->stepStart = Now();
        }
        Show();
    }
    return HandleOf(previous);
}

HCURSOR GetCursor()
{
    return HandleOf(s_current);
}

DWORD SetClassLongA(HWND window, int index, LONG value)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index != GCL_HCURSOR)
    {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    uint32_t number = uint32_t(value);
    if (number != 0 && !Find(number))
    {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return 0;
    }
    // The window is only checked for being valid: one class cursor serves them all. It takes
    // effect at the next ApplyClassCursor, not here.
    DWORD previous = s_classCursor;
    s_classCursor = number;
    return previous;
}

DWORD GetClassLongA(HWND window, int index)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index != GCL_HCURSOR)
    {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return s_classCursor;
}

void SetCursorClock(CursorClock clock)
{
    s_clock = clock;
}

void StepCursorAnimation()
{
    LoadedCursor* cursor = Find(s_current);
    if (!cursor || cursor->file.steps.size() < 2)
        return;
    uint64_t now = Now();
    // Also guards the unsigned subtraction below, where a clock behind stepStart would give a huge
    // elapsed time.
    if (now <= cursor->stepStart)
        return;
    const std::vector<CursorStep>& steps = cursor->file.steps;
    uint64_t elapsed = now - cursor->stepStart;
    uint64_t duration = CursorJiffiesToMs(steps[cursor->step].jiffies);
    if (elapsed < duration)
        return;
    size_t before = ShownFrame(*cursor);
    // After a long pause whole rounds are skipped at once.
    uint64_t cycle = CycleMs(*cursor);
    // With steps of 100 and 200 ms, a cycle of 300, step 0 and 750 ms elapsed, rounds is (750 -
    // 100) / 300 = 2 and 150 ms remain. Whole rounds end on the same step, so step need not
    // change. At least one duration is always left for the loop below.
    if (elapsed >= cycle + duration)
    {
        uint64_t rounds = (elapsed - duration) / cycle;
        cursor->stepStart += rounds * cycle;
        elapsed -= rounds * cycle;
    }
    // Moves on by full durations and keeps the rest, so late calls do not slow the animation. In
    // the example 150 ms passes step 0 and leaves step 1 with 50 of its 200 ms used.
    while (elapsed >= duration)
    {
        cursor->stepStart += duration;
        elapsed -= duration;
        cursor->step = (cursor->step + 1) % steps.size();
        duration = CursorJiffiesToMs(steps[cursor->step].jiffies);
    }
    // Steps may pass and land on the same picture; SDL is then left alone.
    if (ShownFrame(*cursor) != before)
        Show();
}

void ApplyClassCursor()
{
    // Skipping the cursor already shown spares a call on every pointer motion.
    if (s_classCursor != 0 && s_classCursor != s_current)
        SetCursor(HandleOf(s_classCursor));
}

void ReleaseSdlCursors()
{
    for (auto& entry : s_cursors)
        FreeSdl(*entry.second);
    if (s_blank && VideoRunning())
        SDL_FreeCursor(s_blank);
    // Reset together with the pointer, so BlankCursor makes a new one if video starts again.
    s_blank = nullptr;
    s_blankTried = false;
    s_onScreen = false;
}

int GetCursorFrameIndex(HCURSOR handle)
{
    LoadedCursor* cursor = Find(HandleNumber(handle));
    return cursor ? int(ShownFrame(*cursor)) : -1;
}

bool IsCursorOnScreen()
{
    return s_onScreen;
}
