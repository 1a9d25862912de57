// zptool gui: the GUI manager on a scripted mouse and keyboard.
//
//   gui events SCRIPT [--size WxH] [--backend null|gl] [--program DIR]
//                     [--set NAME=VALUE]... [--step MS] [--no-core] [--trace]
//                     [--shot OUT.png]
//   (script lines add: paste "TEXT" sets the clipboard, clip prints it,
//   ctrl LETTER sends Ctrl with a letter through the window layer, chatline
//   WINDOW FILE gives a chat window its line template, chat WINDOW "NAME"
//   "TEXT" appends a message)
//   gui classes
//   gui layout FILE [--size WxH] [--program DIR] [--write OUT.rs] [--header OUT.rs FIRST]
//   gui keywords
//   gui style FILE NAME|--index N [--program DIR]
//   gui shot LAYOUT [--size WxH] [--frames N] [--styles FILE] [--events SCRIPT] [--program DIR] --out F.png
//   gui colour 0xAARRGGBB | gui colour --hsv H S V
//   (events and shot also take --units FILE: stand-ins of the game's units)
//   gui skillgrid --start C,R --cell C,R,COST... [--points N] [--buy C,R]...
//   gui nodes SCRIPT [--program DIR]
//   (events lines also take box TYPE "CAPTION" "TEXT" ["PICTURE" ["TOOLTIP"]]:
//   the game's message box, its answer printed as "box answer N")
//
// events runs the kernel, the file service and the graphics service on the
// program folder, the GUI manager and the input map on a scripted device,
// and (unless --no-core) the game-core stand-in, then the script's lines.
// A frame is the input poll, phase 1, phase 2 and --step milliseconds on the
// clock. A bad line stops the run with "line N: reason". Each interface
// sound the game core plays prints as "sound EVENT VOLUME"; the shown tooltip
// window is named "tooltip". "video NAME WINDOW" plays a video for a window
// inside the GUI, its frames on the script's stepped clock.
// window is named "tooltip".
// A window field's notifications print as "event KIND window W other O
// dragged D x X y Y cell CX CY source SX SY", "scroll X Y", "drop-query
// SOURCE TARGET" and "cells N"; "cell FIELD X Y [uid=WINDOW] [image="F"]
// [tooltip="T"] [text="T"] [proxy="T"] [proxyclass="C"] [-> CHILD]" adds a
// cell, and "callback NAME refuse" refuses the field's drops.
// "fragnode WINDOW NODE FRAGMENT X Y IN OUT START" adds a node to a fragment
// chain editor. "call ShowColorSelector OWNER VALUE COLOUR ["LAYOUT"]" opens
// the colour selector and names its parts colour_map, colour_hue, colour_red,
// colour_green, colour_blue and colour_swatch; a colour notice (9200) prints
// its colour in hex, and a tree's label click names its item as bound.

#include "zptool.h"
#include "zptool_gui.h"
#include "zptool_script_input.h"
#include "gfx/zptool_gfx_options.h"
#include "zptool_png.h"
#include "zptool_engine.h"
#include "kit/core_trace.h"

#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_video_player.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndbutton.h"
#include "gui/zp_wndcolor.h"
#include "gui/zp_wndfield.h"
#include "gui/zp_wndfragment.h"
#include "gui/zp_wndchat.h"
#include "gui/zp_wnddroplist.h"
#include "gui/zp_wndfilebrowser.h"
#include "gui/zp_wndlist.h"
#include "gui/zp_wndedit.h"
#include "gui/zp_wndmultiedit.h"
#include "gui/zp_wndtree.h"
#include "gui/zp_wndstd.h"
#include "kernel/zp_cpu.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_translate.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "platform/win32/win_messages.h"
#include "platform/win32/win_time.h"
#include "platform/video/video_clock.h"
#include "platform/window/win_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The frames one "frame N" line runs at most, as "gui shot --frames" does.
constexpr int32_t kMostFramesALine = 1000;

// ---------------------------------------------------------------------------
// The scripted device and clock.

ScriptDevice& s_device = ToolScriptDevice();
// The time the GUI sees during a run. It starts at 1000 and moves by the step of each frame and by
// "wait" lines, not by real time, so the same script gives the same output on a slow and on a fast
// machine.
uint64_t s_clockMs = 1000;

// Installed with SetMillisecondClock by RunEvents and RunShot, and taken out again in
// CloseGuiSession.
uint64_t ToolClock()
{
    return s_clockMs;
}
const InputDevice& kDevice = ToolScriptInputDevice();

// ---------------------------------------------------------------------------
// The script.

struct ScriptError
{
    // The reason without a line number; the loops in RunEvents and RunShot that catch it add the
    // number.
    std::string reason;
};

// The way a script line fails: the exception leaves EventScript::Run and ends the run at that
// line. As it does not return, the checks that call it need no value to return afterwards.
[[noreturn]] void Fail(const std::string& reason)
{
    throw ScriptError{reason};
}

// Whether the process can read size bytes at address. The kernel copies them
// into a pipe of the tool's own, or refuses with EFAULT where a read by hand
// would fault: a script can put any number where a notice or a result is
// read as an address.
bool GuiMemoryReadable(const void* address, size_t size)
{
    // The pipe is made at the first call and kept for the life of the process. It does not block,
    // so the read that empties it ends when there is nothing left. If it cannot be made, the
    // memory counts as unreadable.
    static int ends[2] = {-1, -1};
    if (ends[0] < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    const char* at = static_cast<const char*>(address);
    while (size > 0)
    {
        char sink[4096];
        // A write may take fewer bytes than asked when the range runs into a page that is not
        // there. The loop then goes on from the first byte not taken, and the next write fails.
        const ssize_t written = write(ends[1], at, std::min(size, sizeof sink));
        if (written <= 0)
            return false;
        // Emptied after each piece, so the next write finds room and is not refused merely because
        // the pipe is full.
        while (read(ends[0], sink, sizeof sink) > 0)
        {
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

// The text at address, read a page at a time up to its end; false when a
// page is not there or no end comes within a megabyte.
bool GuiMemoryText(const void* address, std::string& text)
{
    constexpr uintptr_t kPage = 4096;
    constexpr size_t kLongest = size_t(1) << 20;
    text.clear();
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    while (text.size() < kLongest)
    {
        // The bytes left on the current page, since memory is present or absent by whole pages. An
        // address ending in 0xff0 gives 16 bytes first and full pages of 4096 after that.
        const size_t span = size_t(kPage - at % kPage);
        if (!GuiMemoryReadable(reinterpret_cast<const void*>(at), span))
            return false;
        const char* piece = reinterpret_cast<const char*>(at);
        // Fewer characters than the span means the terminator was found on this page; a full span
        // means the text goes on, so the next page has to be tested before it is read.
        const size_t length = strnlen(piece, span);
        text.append(piece, length);
        if (length < span)
            return true;
        at += span;
    }
    // The text can hold what was read so far when the result is false, so callers use it only
    // after a true result.
    return false;
}

// Copies count values of T from address when the memory is there.
template <typename T>
bool GuiMemoryCopy(intptr_t address, T* out, size_t count = 1)
{
    // Nothing is written to out when the memory is not there, so the caller's start values stay.
    // The bytes are copied instead of read through a T pointer, so the address needs no alignment.
    if (!GuiMemoryReadable(reinterpret_cast<const void*>(address), sizeof(T) * count))
        return false;
    std::memcpy(static_cast<void*>(out), reinterpret_cast<const void*>(address), sizeof(T) * count);
    return true;
}

// A script line whose message reads one of the line's numbers as an address
// faults inside the window that reads it: the run ends there with the line
// named, as a bad line does, instead of a crash. Each line's output is
// flushed before the next runs, so what came before is kept.
volatile sig_atomic_t s_guardedLine = 0;

// Runs inside a signal handler, where stdio may not be used: the message is put together by hand
// and sent with write. The head, the digits and the tail stay well within the 160 bytes.
extern "C" void OnGuiScriptFault(int)
{
    char text[160];
    const char head[] = "line ";
    const char tail[] = ": memory fault: the line gives a number where its message wants an address\n";
    size_t n = 0;
    // The character arrays include their terminator, which the test of c leaves out of the
    // message.
    for (char c : head)
        if (c)
            text[n++] = c;
    char digits[16];
    size_t d = 0;
    // The digits come out last first and are copied backwards below: 42 is stored as '2', '4'. The
    // test d == 0 makes the number 0 print one digit.
    for (unsigned long line = static_cast<unsigned long>(s_guardedLine); d == 0 || line > 0; line /= 10)
        digits[d++] = char('0' + line % 10);
    while (d > 0)
        text[n++] = digits[--d];
    for (char c : tail)
        if (c && n < sizeof text)
            text[n++] = c;
    ssize_t ignored = write(2, text, n);
    (void)ignored;
    // Ends the process without destructors and without flushing stdio, so whatever the faulting
    // line itself had printed into the buffer is lost.
    _exit(1);
}

// Catches memory faults for as long as the object lives, then puts back the handlers it found. Its
// users create it after the EventScript and call Line before each script line.
class GuiScriptFaultGuard
{
public:
    GuiScriptFaultGuard()
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnGuiScriptFault;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &m_segv);
        sigaction(SIGBUS, &action, &m_bus);
    }
    ~GuiScriptFaultGuard()
    {
        sigaction(SIGSEGV, &m_segv, nullptr);
        sigaction(SIGBUS, &m_bus, nullptr);
        s_guardedLine = 0;
    }
    GuiScriptFaultGuard(const GuiScriptFaultGuard&) = delete;
    GuiScriptFaultGuard& operator=(const GuiScriptFaultGuard&) = delete;
    // The line about to run (from 1); what the lines before printed goes out.
    static void Line(size_t number)
    {
        // The handler leaves through _exit, which drops buffered output; flushing here keeps the
        // output of the lines already done.
        std::fflush(stdout);
        s_guardedLine = sig_atomic_t(number);
    }

private:
    struct sigaction m_segv;
    struct sigaction m_bus;
};

// A word of a line: quoted words keep their quotes' contents and are marked.
struct Word
{
    std::string text;
    // Tells a text from a bare word: "12" in quotes is a text, which Int refuses as a number, and
    // a quoted window name is not looked up.
    bool quoted = false;
};

// Splits at blanks, tabs and carriage returns, so scripts with Windows line ends work as well. A
// word that starts with a quote runs to the next quote, and there is no way to escape one inside
// it. An empty line gives no words.
std::vector<Word> SplitLine(const std::string& line)
{
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')
        {
            ++i;
            continue;
        }
        Word w;
        if (line[i] == '"')
        {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                Fail("unterminated text");
            w.text = line.substr(i + 1, end - i - 1);
            w.quoted = true;
            i = end + 1;
        }
        else
        {
            size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string::npos)
                end = line.size();
            // KEY="TEXT": the text may hold spaces.
            size_t equals = line.find("=\"", i);
            // The =" must start before the end of this word; without the second test a match in a
            // later word of the line would be taken for this one.
            if (equals != std::string::npos && equals < end)
            {
                size_t close = line.find('"', equals + 2);
                if (close == std::string::npos)
                    Fail("unterminated text");
                // The quotes are dropped and the key stays: text="a b" becomes the single word
                // text=a b, not marked as quoted, which Cell splits at the equals sign.
                w.text = line.substr(i, equals + 1 - i) + line.substr(equals + 2, close - equals - 2);
                i = close + 1;
                words.push_back(w);
                continue;
            }
            w.text = line.substr(i, end - i);
            i = end;
        }
        words.push_back(w);
    }
    return words;
}

// A list of numbers handed to the GUI by address, either whole numbers or floats as the flag says;
// the other vector stays empty.
struct Buffer
{
    bool floats = false;
    std::vector<int32_t> ints;
    std::vector<float> reals;
    // The address is that of the vector's own storage, so it holds only until the list grows;
    // ValueArg fills the list completely before it asks for it.
    void* Data() { return floats ? static_cast<void*>(reals.data()) : static_cast<void*>(ints.data()); }
    // Used after the call, so it shows what the GUI wrote into the list as well: "[3,7]" for whole
    // numbers, "[0.5000,1.0000]" for floats.
    std::string Print() const
    {
        std::string out = "[";
        size_t n = floats ? reals.size() : ints.size();
        for (size_t i = 0; i < n; ++i)
        {
            // The largest float has 39 whole digits; with a sign, the point and four decimals that
            // is 45 characters, which fits.
            char part[64];
            if (floats)
                std::snprintf(part, sizeof part, "%.4f", double(reals[i]));
            else
                std::snprintf(part, sizeof part, "%d", int(ints[i]));
            out += (i ? "," : "") + std::string(part);
        }
        return out + "]";
    }
};

class EventScript
{
public:
    // The GUI's callbacks are plain functions that carry no script pointer, so the constructor
    // puts itself into s_script for them. That allows one script at a time.
    EventScript(GuiManager& gui, ToolEngine& session, int32_t step, bool trace)
        : m_gui(gui), m_session(session), m_step(step)
    {
        s_script = this;
        if (trace)
            ZPWND::s_traceHook = Trace;
    }
    ~EventScript()
    {
        // Stopping the video uses the session's graphics service, so the script has to be
        // destroyed while the session is still open.
        StopVideo();
        ZPWND::s_traceHook = nullptr;
        s_script = nullptr;
    }

    void Run(const std::string& line);
    void Frames(int32_t n);
    // Prints and forgets the interface sounds the game core has played.
    void Sounds();
    // Names the windows of a layout by their sid.
    void NameBySid(const GuiIndexes& indexes)
    {
        for (int32_t index : indexes)
        {
            const char* sid = m_gui.GetSidByIndex(index);
            // Windows without a sid get no name and print as "#index". A sid that equals a name
            // already in use takes that name over.
            if (sid && *sid)
                m_names[sid] = index;
        }
    }

private:
    // Names and values.
    // The name a "->" binding gave a result, else the number.
    std::string ResultName(intptr_t value) const
    {
        // The map is searched in name order, so when two names hold the same value the
        // alphabetically first one is printed.
        for (const auto& [name, bound] : m_results)
            if (bound == value)
                return name;
        return std::to_string(static_cast<long long>(value));
    }
    // The reverse of WindowArg: what it prints can be written back in a script line. 0 and -1 both
    // print as "-", names from the script win over "tooltip", and a window without a name prints
    // like "#12".
    std::string WindowName(int32_t index) const
    {
        if (index == 0 || index == -1)
            return "-";
        for (const auto& [name, value] : m_names)
            if (value == index)
                return name;
        if (index == m_gui.GetTooltipIndex())
            return "tooltip";
        return "#" + std::to_string(index);
    }
    // Looks for a name first, then for "-", "tooltip" and "#12", and last for a plain number. A
    // name given in the script therefore hides a number or special word spelled the same. Quoted
    // words go straight to Int, which refuses them.
    int32_t WindowArg(const Word& w) const
    {
        if (!w.quoted)
        {
            auto it = m_names.find(w.text);
            if (it != m_names.end())
                return it->second;
            if (w.text == "-")
                return 0;
            if (w.text == "tooltip")
                return m_gui.GetTooltipIndex();
            if (w.text.size() > 1 && w.text[0] == '#')
                return Int(Word{w.text.substr(1), false});
        }
        return Int(w);
    }
    static int32_t Int(const Word& w)
    {
        int32_t value = 0;
        if (w.quoted || !ParseNumber(w.text, value))
            Fail("not a number: " + w.text);
        return value;
    }
    // Base 0 takes decimal, 0x and octal forms, so "010" is 8. The range runs from the smallest
    // signed to the largest unsigned 32-bit value, because scripts write flags and colours as
    // unsigned hex.
    static bool ParseNumber(const std::string& text, int32_t& out)
    {
        if (text.empty())
            return false;
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 0);
        // A number too long for strtoll comes back as its largest or smallest value and so fails
        // this range test as well.
        if (*end != 0 || v < INT32_MIN || v > int64_t(UINT32_MAX))
            return false;
        // Values above the signed range wrap to negative ones with the same bits: 0xFFFFFFFF
        // becomes -1, which a cast back to uint32_t undoes.
        out = int32_t(uint32_t(uint64_t(v)));
        return true;
    }
    // A message argument: number, "text", window name, [A,B] (a point),
    // &i:/&f: buffers and &uid:NAME; pointers stay valid for the line.
    intptr_t ValueArg(const Word& w)
    {
        if (w.quoted)
        {
            // Each text has its own heap object. A short string keeps its characters inside
            // itself, so strings stored directly in the vector would move, and their addresses
            // change, when the vector grows.
            m_texts.push_back(std::make_unique<std::string>(w.text));
            return reinterpret_cast<intptr_t>(m_texts.back()->c_str());
        }
        if (w.text.rfind("&r:", 0) == 0)   // a result bound by send, whole (handles)
        {
            // Taken from m_results, which keeps the full pointer width; m_names holds 32 bits and
            // would cut a handle. A name that was not bound gives 0.
            auto it = m_results.find(w.text.substr(3));
            return it != m_results.end() ? it->second : 0;
        }
        if (w.text.rfind("&uid:", 0) == 0)
        {
            // Every &uid: word has a heap object of its own, so one line can pass several of them
            // and the addresses given out earlier stay good.
            m_uids.push_back(std::make_unique<ZPUID>());
            m_gui.GetWindowUid(m_uids.back().get(), WindowArg(Word{w.text.substr(5), false}));
            return reinterpret_cast<intptr_t>(m_uids.back().get());
        }
        if (w.text.rfind("&i:", 0) == 0 || w.text.rfind("&f:", 0) == 0)
        {
            auto buffer = std::make_unique<Buffer>();
            // Character 1 of the prefix is the i or the f. "&i:list,5" becomes two whole numbers,
            // the index of the window named list and 5, as the items of a whole-number list go
            // through WindowArg.
            buffer->floats = w.text[1] == 'f';
            std::stringstream items(w.text.substr(3));
            std::string item;
            while (std::getline(items, item, ','))
            {
                if (buffer->floats)
                {
                    float f = 0;
                    if (!ToolParseFloat(item, f))
                        Fail("not a number: " + item);
                    buffer->reals.push_back(f);
                }
                else
                    buffer->ints.push_back(WindowArg(Word{item, false}));
            }
            m_buffers.push_back(std::move(buffer));
            // The buffer's own storage does not move when m_buffers grows, since the vector holds
            // pointers to the buffers.
            return reinterpret_cast<intptr_t>(m_buffers.back()->Data());
        }
        if (intptr_t v = 0; GuiUnitsValue(w.text, v))
            return v;
        return WindowArg(w);
    }
    // The list parsed last on this line, or null when there is none or it holds floats. Call asks
    // for it right after ValueArg has stored the argument.
    const Buffer* LastIndexes()
    {
        if (m_buffers.empty() || m_buffers.back()->floats)
            return nullptr;
        return m_buffers.back().get();
    }
    // Run empties the list of buffers at the start of a line, so these are the ones the current
    // line has passed, in the order they were parsed.
    void PrintBuffers()
    {
        for (const auto& buffer : m_buffers)
            std::printf(" %s", buffer->Print().c_str());
    }

    void Call(const std::vector<Word>& words, const std::string& bind);
    void Send(const std::vector<Word>& words);
    // A video for a window, its frames on the tool's stepped clock.
    bool PlayVideo(const std::string& name, int32_t window);
    void StopVideo();
    void Cell(const std::vector<Word>& words);
    // A window field's notification as a line; a refusing callback clears
    // the drop query's consent.
    // Empty, with the line's failure noted, when wparam is no address of the
    // notice's record.
    std::string FieldNote(int32_t index, uint32_t message, intptr_t wparam)
    {
        char line[256];
        // The size of the record that belongs to the message; the last case stands for the drop
        // query, so callers have to pass one of the four field messages and no other.
        const size_t size = message == FIELDMSG_EVENT        ? sizeof(WindowsFieldEvent)
                            : message == FIELDMSG_CELLLIST    ? sizeof(CDynamicArray<WindowsFieldCell>)
                            : message == FIELDMSG_SCROLLSTATE ? sizeof(WindowsFieldScrollState)
                                                              : sizeof(WindowsFieldDropQuery);
        // The whole record is tested before the pointer is used, as a script can send these
        // messages itself with a plain number.
        if (!GuiMemoryReadable(reinterpret_cast<const void*>(wparam), size))
        {
            NoteBadAddress(index, message, wparam, "its record");
            return std::string();
        }
        if (message == FIELDMSG_EVENT)
        {
            const auto* e = reinterpret_cast<const WindowsFieldEvent*>(wparam);
            std::snprintf(line, sizeof line, "event %d window %s other %s dragged %s x %d y %d cell %d %d source %d %d",
                          int(e->kind), WindowName(e->window).c_str(), WindowName(e->otherWindow).c_str(),
                          WindowName(e->draggedWindow).c_str(), int(e->x), int(e->y), int(e->cellX), int(e->cellY),
                          int(e->sourceX), int(e->sourceY));
        }
        else if (message == FIELDMSG_CELLLIST)
            std::snprintf(line, sizeof line, "cells %u",
                          unsigned(reinterpret_cast<const CDynamicArray<WindowsFieldCell>*>(wparam)->GetCount()));
        else if (message == FIELDMSG_SCROLLSTATE)
        {
            const auto* st = reinterpret_cast<const WindowsFieldScrollState*>(wparam);
            std::snprintf(line, sizeof line, "scroll %u %u", unsigned(st->scrollX), unsigned(st->scrollY));
        }
        else
        {
            // The record belongs to the window that asks and is changed in place: clearing allowed
            // is how "callback NAME refuse" turns the drop down. For other fields the value is
            // left as it came.
            auto* q = reinterpret_cast<WindowsFieldDropQuery*>(wparam);
            if (m_refusing.count(index))
                q->allowed = 0;
            std::snprintf(line, sizeof line, "drop-query %s %s", WindowName(q->sourceField).c_str(),
                          WindowName(q->targetField).c_str());
        }
        return line;
    }
    // A notice's value that is no address where the notice passes one: the
    // first such of a line fails the line once the line's call is back.
    void NoteBadAddress(int32_t index, uint32_t message, intptr_t value, const char* what)
    {
        // Noted instead of thrown, because this runs inside a callback and an exception would
        // unwind through the GUI's own calls. Later bad addresses of the same line do not replace
        // the first.
        if (m_badAddress.empty())
            m_badAddress = "message " + std::to_string(message) + " of " + WindowName(index) + " passes " +
                           std::to_string(static_cast<long long>(value)) + " where " + what + " belongs";
    }
    void FailOnBadAddress()
    {
        if (m_badAddress.empty())
            return;
        // The note is emptied before Fail throws, so it cannot be reported a second time.
        std::string reason = std::move(m_badAddress);
        m_badAddress.clear();
        Fail(reason);
    }
    void Tree();
    // box TYPE "CAPTION" "TEXT" ["PICTURE" ["TOOLTIP"]]: the game's message
    // box asked and opened through the game core; its answer prints as
    // "box answer N".
    void AskMessageBox(const std::vector<Word>& words);
    static void PrintBoxAnswer(int32_t answer) { std::printf("box answer %d\n", int(answer)); }
    void Button(int32_t vk, bool down);
    void TypeText(const std::string& text);
    void CtrlKey(char letter);

    static void Trace(ZPWND* window, uint32_t message, intptr_t wparam, intptr_t lparam)
    {
        if (s_script)
            std::printf("msg %s %u %lld %lld\n", s_script->WindowName(window->index).c_str(), message,
                        (long long)wparam, (long long)lparam);
    }
    static intptr_t Callback(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
    {
        // Windows can still send notices after the script object is gone; they are then answered
        // with 0 and nothing is printed.
        if (!s_script)
            return 0;
        // The line is printed before the answer is looked up. The answer is the number from
        // "callback NAME N", or 0 for a window without an entry, such as one that got this
        // callback through ShowColorSelector.
        PrintCallback(index, message, wparam, lparam);
        auto it = s_script->m_callbackResults.find(index);
        return it != s_script->m_callbackResults.end() ? it->second : 0;
    }
    // The callback's line. A value the notice passes by address is read only
    // where there is memory: a script can put any number in its place.
    static void PrintCallback(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
    {
        EventScript& script = *s_script;
        const std::string name = script.WindowName(index);
        auto bad = [&](intptr_t value, const char* what) { script.NoteBadAddress(index, message, value, what); };
        // The standard window hands the press point and the thumb fraction
        // by pointer. The check box hands its press point as two numbers,
        // and a list's key that moves the current row sends 2000 with the row.
        ZPWND* window = g_gui ? g_gui->GetWindowPtrByIndex(index) : nullptr;
        const bool standard = dynamic_cast<ZPWNDSTD*>(window) != nullptr;
        // m_keyDown is raised only while a "key" line is delivered. It is what tells a list's row
        // number from a press point, as both arrive under the same message.
        const bool pressPoint = !dynamic_cast<ZPWNDCHECKBOX*>(window) &&
                                !(script.m_keyDown && dynamic_cast<ZPWNDLIST*>(window));
        const bool field = g_gui && g_gui->IsClassByIndex(index, "windowsfield");
        std::string text;
        float values[4] = {};
        if (field && (message == FIELDMSG_EVENT || message == FIELDMSG_SCROLLSTATE || message == FIELDMSG_DROPQUERY ||
             message == FIELDMSG_CELLLIST) &&
            wparam)
        {
            // When the note comes back empty the address was bad and has been recorded, so no line
            // is printed here and the script line fails later in FailOnBadAddress.
            const std::string note = script.FieldNote(index, message, wparam);
            if (!note.empty())
                std::printf("cb %s %s\n", name.c_str(), note.c_str());
            return;
        }
        // Contains compares the pointer with the tree's own items, so a number from a script is
        // not taken for one. This case stands before the press point, so that an item is not read
        // as a POINT.
        auto* tree = dynamic_cast<ZPWNDTREE*>(window);
        if (tree && message == WNDMSG_LBUTTONDOWN && lparam &&
            tree->Contains(reinterpret_cast<const ZPWNDTREE_ITEM*>(lparam)))
        {
            // A label click hands the item: named as the script bound it.
            std::printf("cb %s %u %lld item %s\n", name.c_str(), message, (long long)wparam,
                        script.ResultName(lparam).c_str());
        }
        else if (message == 9200)   // a colour selector's colour
            std::printf("cb %s %u %lld 0x%08X\n", name.c_str(), message, (long long)wparam,
                        unsigned(uint32_t(uintptr_t(lparam))));
        else if (standard && pressPoint && message == WNDMSG_LBUTTONDOWN && lparam)
        {
            POINT point{};
            if (!GuiMemoryCopy(lparam, &point))
                return bad(lparam, "a point");
            std::printf("cb %s %u %lld (%d,%d)\n", name.c_str(), message, (long long)wparam, int(point.x),
                        int(point.y));
        }
        else if (message == 18005 && lparam)   // a switch's new state with its text
        {
            if (!GuiMemoryText(reinterpret_cast<const void*>(lparam), text))
                return bad(lparam, "a text");
            std::printf("cb %s %u %lld \"%s\"\n", name.c_str(), message, (long long)wparam, text.c_str());
        }
        else if (standard && (message == 93 || message == 95) && lparam)
        {
            // One float is copied into values[0]; the other three stay unused for these messages.
            if (!GuiMemoryCopy(lparam, values))
                return bad(lparam, "a number");
            std::printf("cb %s %u %lld %.4f\n", name.c_str(), message, (long long)wparam, double(values[0]));
        }
        // The range slider's pair, the styled slider's value (the id
        // last) and the tile picker's rectangle.
        else if (message == 9800 && wparam)
        {
            if (!GuiMemoryCopy(wparam, values, 2))
                return bad(wparam, "a pair of numbers");
            std::printf("cb %s %u {%.4f,%.4f} %lld\n", name.c_str(), message, double(values[0]), double(values[1]),
                        (long long)lparam);
        }
        else if (message == 4008)
        {
            // The float travels as its bits in wparam, not by address, so no memory test is
            // needed: 0x3f800000 prints as 1.0000.
            uint32_t bits = uint32_t(wparam);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            std::printf("cb %s %u %.4f %lld\n", name.c_str(), message, double(value), (long long)lparam);
        }
        else if (message == 9503 && lparam)
        {
            if (!GuiMemoryCopy(lparam, values, 4))
                return bad(lparam, "a rectangle");
            std::printf("cb %s %u %lld {%.4f,%.4f,%.4f,%.4f}\n", name.c_str(), message, (long long)wparam,
                        double(values[0]), double(values[1]), double(values[2]), double(values[3]));
        }
        else if (((message == 1023 || message == 1500 || message == 1508) && lparam && g_gui &&
                  dynamic_cast<ZPWNDDROPLIST*>(g_gui->GetWindowPtrByIndex(index))) ||
                 (message == 3007 && lparam && g_gui &&
                  dynamic_cast<ZPWNDFILEBROWSER*>(g_gui->GetWindowPtrByIndex(index))) ||
                 (message == 15 && lparam && g_gui &&
                  (dynamic_cast<zpwndtextedit*>(g_gui->GetWindowPtrByIndex(index)) ||
                   dynamic_cast<zpwndmultitextedit*>(g_gui->GetWindowPtrByIndex(index)))))
        {
            // A drop list's or path text, or an edit's commit.
            if (!GuiMemoryText(reinterpret_cast<const void*>(lparam), text))
                return bad(lparam, "a text");
            // Reached for the listed messages only when the window is of the class that sends them
            // with a text; from another window the same number prints as two plain values in the
            // last branch.
            std::printf("cb %s %u %lld \"%s\"\n", name.c_str(), message, (long long)wparam, text.c_str());
        }
        // The portrait's hover (the address of its unit id) and the party
        // panel's click (the unit) name the stand-in unit.
        else if (message == 9623 || message == 30201)
        {
            // Message 9623 passes the address of an id, which is copied first; 30201 passes the
            // unit itself, which is looked up by its address without being read here. Zero prints
            // as "0" in both cases.
            ZPUID id;
            if (message == 9623 && wparam && !GuiMemoryCopy(wparam, &id))
                return bad(wparam, "a unit id");
            const std::string unit = !wparam ? "0"
                                     : message == 9623 ? GuiUnitsName(0, &id)
                                                       : GuiUnitsName(uintptr_t(wparam), nullptr);
            std::printf("cb %s %u %s %lld\n", name.c_str(), message, unit.c_str(), (long long)lparam);
        }
        else
            std::printf("cb %s %u %lld %lld\n", name.c_str(), message, (long long)wparam, (long long)lparam);
    }
    class PrintingListener final : public WindowListener
    {
    public:
        // Decodes the window field's records, as the callback does, and prints the other messages
        // as plain numbers. The answer is always 0.
        intptr_t OnWindowMessage(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override
        {
            if (!s_script)
                return 0;
            if (g_gui && g_gui->IsClassByIndex(index, "windowsfield") && wparam &&
                (message == FIELDMSG_EVENT || message == FIELDMSG_SCROLLSTATE || message == FIELDMSG_DROPQUERY ||
             message == FIELDMSG_CELLLIST))
            {
                const std::string note = s_script->FieldNote(index, message, wparam);
                if (!note.empty())
                    std::printf("ls %s %s\n", s_script->WindowName(index).c_str(), note.c_str());
            }
            else
                std::printf("ls %s %u %lld %lld\n", s_script->WindowName(index).c_str(), message,
                            (long long)wparam, (long long)lparam);
            return 0;
        }
    };

    // The script now running, for the static functions that the GUI calls; null outside a script's
    // lifetime.
    static inline EventScript* s_script = nullptr;
    GuiManager& m_gui;
    ToolEngine& m_session;
    int32_t m_step;
    std::map<std::string, int32_t> m_names;
    // Results bound by "send ... -> NAME" in full width, read back with &r:NAME. The same name
    // also goes into m_names, cut to 32 bits, for use as a window.
    std::map<std::string, intptr_t> m_results;
    std::map<int32_t, intptr_t> m_callbackResults;
    // Fields whose drop queries are refused, by window index; a later "callback" line without
    // "refuse" takes the field out again.
    std::set<int32_t> m_refusing;
    PrintingListener m_listener;
    // These three lists own what ValueArg and Call hand out by address. They are emptied when the
    // next line starts, so an address from one line must not be used in another.
    std::vector<std::unique_ptr<std::string>> m_texts;
    std::vector<std::unique_ptr<ZPUID>> m_uids;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    // Null until the first "video" line; StopVideo takes that as the sign that there is nothing to
    // undo.
    std::unique_ptr<SteppedVideoClock> m_videoClock;
    std::string m_badAddress;
    // A "key" line is being delivered.
    bool m_keyDown = false;
    // The texts and the screens the first "box" line sets up.
    std::unique_ptr<TRANSLATE> m_translate;
    bool m_screensReady = false;
};

void EventScript::AskMessageBox(const std::vector<Word>& a)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        Fail("box needs the game core");
    // The count includes the word "box": four words are the type, the caption and the text, the
    // fifth adds the picture and the sixth its tooltip.
    if (a.size() < 4 || a.size() > 6 || !a[2].quoted || !a[3].quoted || (a.size() > 4 && !a[4].quoted) ||
        (a.size() > 5 && !a[5].quoted))
        Fail("box TYPE \"CAPTION\" \"TEXT\" [\"PICTURE\" [\"TOOLTIP\"]]");
    if (!m_screensReady)
    {
        // The button labels are text ids of the layouts.
        if (!g_translate)
            m_translate = std::make_unique<TRANSLATE>();
        // Done once per script and after the texts are in place, because the interfaces take their
        // button labels from them.
        core->Screens().InitInterfaces();
        m_screensReady = true;
    }
    constexpr const char* kBox = "MessageBoxInterface";
    if (a.size() > 4)
        if (auto* box = dynamic_cast<GMMRV_MESSAGE_BOX_INTERFACE*>(core->Screens().GetInterfaceByName(kBox)))
            box->SetPicture(a[4].text.c_str(), a.size() > 5 ? a[5].text.c_str() : "");
    // PrintBoxAnswer is handed along and prints when the box is answered, which can be on a later
    // line than the one that opened it.
    const intptr_t taken = core->Tell(MessageBoxAskWithAnswer{a[2].text.c_str(), a[3].text.c_str(), uint32_t(Int(a[1])),
                                                              0u, &EventScript::PrintBoxAnswer});
    core->ShowInterface(kBox, true);
    std::printf("box taken %d open %d\n", int(taken), core->Screens().IsInterfaceOpen(kBox) ? 1 : 0);
}

bool EventScript::PlayVideo(const std::string& name, int32_t window)
{
    ZP_GRAPHICS& graphics = m_session.Graphics();
    // The clock is made at the first video and given to the player before playback starts, so that
    // the first frame already follows the stepped time. Later videos share it.
    if (!m_videoClock)
    {
        m_videoClock = std::make_unique<SteppedVideoClock>();
        graphics.GetVideoPlayer()->SetClock(m_videoClock.get());
    }
    graphics.SetVideoOwnsScreen(false);
    return graphics.PlayVideoForWindow(name.c_str(), window, 0, nullptr);
}

void EventScript::StopVideo()
{
    if (!m_videoClock)
        return;
    // The order matters: playback stops, then the player lets go of the clock, and only then is
    // the clock freed, since the player holds a plain pointer to it.
    m_session.Graphics().StopVideo();
    m_session.Graphics().GetVideoPlayer()->SetClock(nullptr);
    m_videoClock.reset();
}

// One turn polls the input, runs the two graphics phases and then moves the clock. With a step of
// 20 the first frame sees 1000 and the second 1020.
void EventScript::Frames(int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        if (g_input)
            g_input->Poll();
        m_session.Graphics().Process(1);
        m_session.Graphics().Process(2);
        s_clockMs += uint64_t(m_step);
        // The video clock gets the step times 1000, so 20 milliseconds advance it by 20000.
        if (m_videoClock)
            m_videoClock->Advance(uint64_t(m_step) * 1000);
        // Printed inside the loop, so each sound stands with the output of the frame that caused
        // it and not at the end of the line.
        Sounds();
    }
}

void EventScript::Sounds()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    for (const InterfaceSoundRecord& sound : TraceOf(*core).GetInterfaceSounds())
        std::printf("sound %d %.2f\n", int(sound.event), double(sound.volume));
    TraceOf(*core).ClearInterfaceSounds();
    GuiUnitsPrintCore();
}

// Only changes what the device reports as held; the GUI learns of it at the next poll, so a press
// has to be followed by a frame to have an effect. Holding a key that is held already changes
// nothing.
void EventScript::Button(int32_t vk, bool down)
{
    if (down)
        s_device.held.insert(vk);
    else
        s_device.held.erase(vk);
}

// The text goes the way typed text does: SDL text-input events, which the
// window layer turns into WM_CHAR messages of its queue; each character
// message reaches the GUI as the program's window procedure hands it on.
void EventScript::TypeText(const std::string& text)
{
    size_t at = 0;
    while (at < text.size())
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // SDL's text field holds 32 bytes, so an event takes at most 31 and the zeroed event
        // supplies the terminator. If a two-byte character lies at bytes 30 and 31, n drops from
        // 31 to 30 and the whole character goes into the next event.
        size_t n = std::min(text.size() - at, sizeof(event.text.text) - 1);
        // Never split a UTF-8 sequence between two events.
        while (n > 1 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(event.text.text, text.data() + at, n);
        at += n;
        if (SDL_PushEvent(&event) != 1)
            Fail("the window layer takes no text input");
        MSG msg;
        // The queue is emptied after each event, so the characters reach the GUI in order and none
        // is left for the next piece. Messages other than WM_CHAR are dropped here.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_CHAR)
                m_gui.ProcessKeyboard(WM_CHAR, uintptr_t(msg.wParam));
    }
}

// A program-folder file's text through the file service.
std::string ReadResourceText(const std::string& name)
{
    std::string text;
    ZP_IO_HANDLE file = g_ioService ? g_ioService->OpenResource(name.c_str()) : ZP_IO_HANDLE{};
    if (file.value == -1)
        Fail("cannot open " + name);
    const int32_t size = g_ioService->GetResourceSize(file.value, file.kind);
    bool read = size >= 0;
    // An empty file is valid and gives an empty text without a read; a negative size counts as a
    // failed read.
    if (read && size > 0)
    {
        text.resize(size_t(size));
        read = g_ioService->ReadResource(file.value, file.kind, uint32_t(size), text.data());
    }
    // Closed before a failure is raised, as the exception would otherwise leave the handle open.
    g_ioService->CloseResource(file.value, file.kind);
    if (!read)
        Fail("cannot read " + name);
    return text;
}

// Ctrl with a letter through the window layer's key events, which post the
// letter's control character.
void EventScript::CtrlKey(char letter)
{
    // The caller must pass a letter: 'V' is lowered to 'v', 21 places after 'a', which gives
    // SDLK_v. Any other character would land on an unrelated key.
    SDL_Keycode key = SDLK_a + (std::tolower(static_cast<unsigned char>(letter)) - 'a');
    // The release follows the press, so the window layer does not keep the key as held for the
    // lines after this one.
    for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)})
    {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.keysym.sym = key;
        event.key.keysym.mod = KMOD_LCTRL;
        if (SDL_PushEvent(&event) != 1)
            Fail("the window layer takes no keys");
    }
    MSG msg;
    // Takes the control character out of the queue and hands it to the GUI, the same path as in
    // TypeText.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_CHAR)
            m_gui.ProcessKeyboard(WM_CHAR, uintptr_t(msg.wParam));
}

void PrintRect(const RECT& r)
{
    std::printf(" %d %d %d %d", int(r.left), int(r.top), int(r.right), int(r.bottom));
}

void EventScript::Tree()
{
    // Starts at 1, since index 0 stands for no window, and leaves out free slots. Windows marked
    // for destruction are still listed, with "marked 1".
    for (uint32_t i = 1; i < m_gui.GetCapacity(); ++i)
    {
        ZPWND* w = m_gui.GetWindowPtrByIndex(int32_t(i));
        if (!w)
            continue;
        std::printf("%u %s class \"%s\" type \"%s\" parent %s shown %d marked %d level %d id %d rect", i,
                    WindowName(int32_t(i)).c_str(), w->className.GetText(), w->typeName.GetText(),
                    WindowName(w->parent).c_str(), int(w->shown), int(w->destroyMarked), int(w->level), int(w->id));
        PrintRect(w->windowRect);
        std::printf(" text \"%s\"\n", w->text.GetText());
    }
}

// The operations the script can call, by name; outs are printed after "= R".
void EventScript::Call(const std::vector<Word>& a, const std::string& bind)
{
    const std::string& op = a[1].text;
    // The arguments start at a[2], after "call" and the operation. Run has made sure of two words,
    // so this cannot wrap below zero.
    size_t argc = a.size() - 2;
    // Each access checks its own index, so an operation fails with its name when an argument is
    // missing; arguments beyond those it reads are ignored.
    auto arg = [&](size_t i) -> const Word& {
        if (i >= argc)
            Fail("missing argument of " + op);
        return a[2 + i];
    };
    auto win = [&](size_t i) { return WindowArg(arg(i)); };
    auto num = [&](size_t i) { return Int(arg(i)); };
    // Turns a window argument into its uid for the operations that come in a uid form, so scripts
    // can use the same names for both forms.
    auto uidOf = [&](size_t i) {
        ZPUID uid;
        m_gui.GetWindowUid(&uid, win(i));
        return uid;
    };
    auto text = [&](size_t i) -> const char* {
        const Word& w = arg(i);
        if (!w.quoted)
            Fail("not a text: " + w.text);
        // Kept in m_texts, so the pointer stays good until the line has ended.
        m_texts.push_back(std::make_unique<std::string>(w.text));
        return m_texts.back()->c_str();
    };
    // Copies a "&i:" list into the GUI's own index array. ValueArg stores the list as the latest
    // buffer and LastIndexes fetches it back, so the two calls have to follow each other directly.
    auto indexes = [&](size_t i) {
        ValueArg(arg(i));
        const Buffer* b = LastIndexes();
        if (!b)
            Fail("not an index buffer: " + arg(i).text);
        auto out = std::make_unique<GuiIndexes>();
        for (int32_t v : b->ints)
            out->Add(v);
        return out;
    };
    enum Kind
    {
        Number,
        Window,
        Bool
    };
    // Each operation sets r and, where the value is a window, the kind. One that returns nothing
    // leaves both alone and prints "= 0".
    intptr_t r = 0;
    Kind kind = Number;
    std::string outs;
    // The four numbers are printed only when the call succeeded; a failed one prints just "= 0".
    auto rectOut = [&](bool ok, const RECT& rect) {
        r = ok;
        kind = Bool;
        if (ok)
        {
            char s[96];
            std::snprintf(s, sizeof s, " %d %d %d %d", int(rect.left), int(rect.top), int(rect.right),
                          int(rect.bottom));
            outs = s;
        }
    };
    auto windowOut = [&](const ZPUID& uid) { outs = " " + WindowName(m_gui.GetWindowIndex(&uid)); };
    RECT rect{};
    ZPUID uid;
    if (op == "CreateWindow")
    {
        r = m_gui.CreateWindow(text(0), text(1), uint32_t(num(2)), num(3), num(4), num(5), num(6),
                               argc > 7 ? win(7) : 0);
        kind = Window;
    }
    else if (op == "DestroyWindowByIndex")
        m_gui.DestroyWindowByIndex(win(0));
    else if (op == "DestroyWindow")
        uid = uidOf(0), m_gui.DestroyWindow(&uid);
    else if (op == "MarkDestroyByIndex")
        m_gui.MarkDestroyByIndex(win(0));
    else if (op == "DestroyChildren")
        m_gui.DestroyChildren(win(0), uint8_t(num(1)));
    else if (op == "SetActiveWindowByIndex")
        r = m_gui.SetActiveWindowByIndex(win(0), uint8_t(num(1))), kind = Bool;
    else if (op == "SetActiveWindow")
        uid = uidOf(0), r = m_gui.SetActiveWindow(&uid, uint8_t(num(1))), kind = Bool;
    else if (op == "GetActiveWindow")
        m_gui.GetActiveWindow(&uid), windowOut(uid);
    else if (op == "SetFocusByIndex" || op == "FocusWindowByIndex")
        m_gui.SetFocusByIndex(win(0));
    else if (op == "SetFocus")
        uid = uidOf(0), m_gui.SetFocus(&uid);
    else if (op == "FocusNextSibling")
        m_gui.FocusNextSibling();
    else if (op == "IsFocusedWindowFlagSet")
        r = m_gui.IsFocusedWindowFlagSet(), kind = Bool;
    else if (op == "SetCaptureByIndex")
        r = m_gui.SetCaptureByIndex(win(0)), kind = Window;
    else if (op == "SetCapture")
        uid = uidOf(0), r = m_gui.SetCapture(&uid), kind = Bool;
    else if (op == "GetCaptureIndex")
        r = m_gui.GetCaptureIndex(), kind = Window;
    else if (op == "ReleaseCapture")
        r = m_gui.ReleaseCapture(), kind = Bool;
    else if (op == "PushModalGroupByIndexes")
        r = m_gui.PushModalGroupByIndexes(num(0), argc > 1 ? indexes(1).get() : nullptr), kind = Bool;
    else if (op == "PopModalGroup")
        r = m_gui.PopModalGroup(num(0)), kind = Bool;
    else if (op == "GroupAddIndex")
        r = m_gui.GroupAddIndex(win(0)), kind = Bool;
    else if (op == "GroupRemoveIndex")
        r = m_gui.GroupRemoveIndex(win(0)), kind = Bool;
    else if (op == "GroupClear")
        r = m_gui.GroupClear(), kind = Bool;
    else if (op == "SetParentByIndex")
        r = m_gui.SetParentByIndex(win(0), win(1)), kind = Window;
    else if (op == "GetParentByIndex")
        r = m_gui.GetParentByIndex(win(0)), kind = Window;
    else if (op == "ShowWindowByIndex")
        m_gui.ShowWindowByIndex(win(0), uint32_t(num(1)));
    else if (op == "MoveWindowByIndex")
        m_gui.MoveWindowByIndex(win(0), num(1), num(2));
    else if (op == "SetWindowPosByIndex")
        m_gui.SetWindowPosByIndex(win(0), num(1), num(2), num(3), num(4), 1);
    else if (op == "GetWindowRectByIndex")
        rectOut(m_gui.GetWindowRectByIndex(win(0), &rect), rect);
    else if (op == "GetClientRectByIndex")
        rectOut(m_gui.GetClientRectByIndex(win(0), &rect), rect);
    else if (op == "GetVirtualScreenRect")
        m_gui.GetVirtualScreenRect(&rect), rectOut(true, rect), r = 0, kind = Number;
    else if (op == "GetTextBufferByIndex")
    {
        // A buffer no longer than the text and its terminator: the copy is the
        // same, and a huge length in the script costs no memory.
        int32_t length = std::min(num(1), std::max(m_gui.GetTextLengthByIndex(win(0)), 0) + 1);
        // One byte more than the length the GUI is told, and all zero, so the result is terminated
        // whatever is written. For a text of 5 characters and a script length of 1000000, length
        // is 6 and the buffer has 7 bytes.
        std::vector<char> buffer(size_t(std::max(length, 0)) + 1, 0);
        r = m_gui.GetTextBufferByIndex(win(0), buffer.data(), length);
        outs = " \"" + std::string(buffer.data()) + "\"";
    }
    else if (op == "GetTextByIndex")
    {
        CString out;
        r = m_gui.GetTextByIndex(win(0), &out);
        outs = " \"" + std::string(out.GetText()) + "\"";
    }
    else if (op == "SetTextByIndex")
        r = m_gui.SetTextByIndex(win(0), text(1)), kind = Bool;
    else if (op == "SetTextByIdIndexesFormat")
    {
        auto list = indexes(0);
        // The script's text goes in as the argument of "%s" and not as the format, so percent
        // signs in it stay as they are.
        m_gui.SetTextByIdIndexesFormat(list.get(), num(1), "%s", text(2));
    }
    else if (op == "SetHotkeyByIndex")
        m_gui.SetHotkeyByIndex(win(0), text(1));
    else if (op == "SetTagByIndex")
        m_gui.SetTagByIndex(win(0), num(1));
    else if (op == "SetWindowIdByIndex")
        m_gui.SetWindowIdByIndex(win(0), num(1));
    else if (op == "IsWindowByIndex")
        r = m_gui.IsWindowByIndex(win(0)), kind = Bool;
    else if (op == "IsVisibleByIndex")
        r = m_gui.IsVisibleByIndex(win(0)), kind = Bool;
    else if (op == "IsWindowEnabledByIndex")
        r = m_gui.IsWindowEnabledByIndex(win(0)), kind = Bool;
    else if (op == "EnableWindowByIndex")
        m_gui.EnableWindowByIndex(win(0), uint8_t(num(1)));
    else if (op == "GetTopWindowAt")
        r = m_gui.GetTopWindowAt(num(0), num(1)), kind = Window;
    else if (op == "GetWindowUnderCursorByIndex")
        r = m_gui.GetWindowUnderCursorByIndex(), kind = Window;
    else if (op == "GetCursorPos")
    {
        POINT p{};
        m_gui.GetCursorPos(&p);
        outs = " " + std::to_string(p.x) + " " + std::to_string(p.y);
    }
    else if (op == "BringToFrontByIndex")
        m_gui.BringToFrontByIndex(win(0));
    else if (op == "SendToBackByIndex")
        m_gui.SendToBackByIndex(win(0));
    else if (op == "SetSnapByIndex")
        m_gui.SetSnapByIndex(win(0), uint32_t(num(1)));
    else if (op == "CenterWindow")
        m_gui.CenterWindow(win(0));
    else if (op == "AddMessageListener")
        m_gui.AddMessageListener(win(0), uint32_t(num(1)));
    else if (op == "AddDestroyListener")
        m_gui.AddDestroyListener(win(0), 0);
    else if (op == "StartWindowMove")
        uid = uidOf(0), m_gui.StartWindowMove(&uid);
    else if (op == "GetWindowIndex")
    {
        ValueArg(arg(0));
        // With a "&uid:" argument this is the id just stored; any other word leaves the empty uid,
        // which lets a script ask for the index of no window.
        r = m_gui.GetWindowIndex(m_uids.empty() ? &uid : m_uids.back().get());
        kind = Window;
    }
    else if (op == "RouteMessageByIndex")
        r = m_gui.RouteMessageByIndex(win(0), uint32_t(num(1)), ValueArg(arg(2)), ValueArg(arg(3)));
    else if (op == "SendMessageByIndex")
        r = m_gui.SendMessageByIndex(win(0), uint32_t(num(1)), ValueArg(arg(2)), ValueArg(arg(3)));
    else if (op == "DispatchMessage")
        r = m_gui.DispatchMessage(win(0), uint32_t(num(1)), ValueArg(arg(2)), ValueArg(arg(3)));
    else if (op == "GetFocusText")
        outs = " \"" + std::string(m_gui.GetFocusText()) + "\"";
    else if (op == "AssignLevels")
        r = m_gui.AssignLevels(win(0), num(1));
    else if (op == "GetLevelByIndex")
        r = m_gui.GetLevelByIndex(win(0));
    else if (op == "SetLevelByIndex")
        m_gui.SetLevelByIndex(win(0), num(1));
    else if (op == "GetWindowIdByIndex")
        r = m_gui.GetWindowIdByIndex(win(0));
    else if (op == "GetTagByIndex")
        r = m_gui.GetTagByIndex(win(0));
    else if (op == "IsChildOfByIndex")
        r = m_gui.IsChildOfByIndex(win(0), win(1)), kind = Bool;
    else if (op == "SetChildLimitByIndex")
        m_gui.SetChildLimitByIndex(win(0), uint32_t(num(1)));
    else if (op == "BroadcastMessageByIndex")
        m_gui.BroadcastMessageByIndex(win(0), uint32_t(num(1)), ValueArg(arg(2)), ValueArg(arg(3)));
    else if (op == "GetClassNameByIndex")
        outs = " \"" + std::string(m_gui.GetClassNameByIndex(win(0))) + "\"";
    else if (op == "GetRegisteredClassByIndex")
        outs = " \"" + std::string(m_gui.GetRegisteredClassByIndex(win(0))) + "\"";
    else if (op == "GetSidByIndex")
        outs = " \"" + std::string(m_gui.GetSidByIndex(win(0))) + "\"";
    else if (op == "SetSidByIndex")
        m_gui.SetSidByIndex(win(0), text(1));
    else if (op == "FindWindow")
        r = m_gui.FindWindow(text(0), text(1)), kind = Window;
    else if (op == "FindIndexById")
    {
        auto list = indexes(0);
        r = m_gui.FindIndexById(list.get(), num(1));
        kind = Window;
    }
    else if (op == "CreateWindowByUid")
    {
        // The parent is given by index and turned into a uid; without the eighth argument it is
        // the uid of index 0. The new window's uid is turned back into an index, so the output
        // looks like that of CreateWindow.
        ZPUID parent;
        m_gui.GetWindowUid(&parent, argc > 7 ? win(7) : 0);
        m_gui.CreateWindowByUid(&uid, text(0), text(1), uint32_t(num(2)), num(3), num(4), num(5), num(6), &parent);
        r = m_gui.GetWindowIndex(&uid);
        kind = Window;
    }
    else if (op == "GetTextAsIntByIndex")
        r = m_gui.GetTextAsIntByIndex(win(0), num(1), num(2));
    else if (op == "GetTextAsUIntByIndex")
        r = intptr_t(m_gui.GetTextAsUIntByIndex(win(0), uint32_t(num(1)), num(2)));
    else if (op == "SetTextIntByIndex")
        m_gui.SetTextIntByIndex(win(0), num(1), num(2));
    else if (op == "SetTextUIntByIndex")
        m_gui.SetTextUIntByIndex(win(0), uint32_t(num(1)), num(2));
    else if (op == "GetTextAsFloatByIndex")
    {
        // Room for the largest double's 309 whole digits.
        char value[1 + 1 + 309 + 1 + 4 + 1];
        std::snprintf(value, sizeof value, " %.4f", m_gui.GetTextAsFloatByIndex(win(0), 0.0));
        outs = value;
    }
    else if (op == "GetSnapByIndex")
        r = intptr_t(m_gui.GetSnapByIndex(win(0)));
    else if (op == "ReorderWindowsByIndex")
        r = m_gui.ReorderWindowsByIndex(win(0), win(1)), kind = Bool;
    else if (op == "PlaceBelowByIndex")
        m_gui.PlaceBelowByIndex(win(0), win(1));
    else if (op == "BringChildToFrontByIndex")
        m_gui.BringChildToFrontByIndex(win(0), win(1));
    else if (op == "SortDrawOrder")
        m_gui.SortDrawOrder();
    else if (op == "RequestMessageBox")
        m_gui.RequestMessageBox(text(0), text(1), win(2), num(3), uint8_t(num(4)));
    else if (op == "MessageBox")
        m_gui.MessageBox(text(0), text(1), win(2), num(3), uint8_t(num(4)));
    else if (op == "MessageBoxText")
        m_gui.MessageBoxText(text(0), text(1), win(2), num(3), uint8_t(num(4)));
    else if (op == "CreateMessageWindow")
        r = m_gui.CreateMessageWindow(text(0), text(1)), kind = Bool;
    else if (op == "ShowTooltip")
        m_gui.ShowTooltip(win(0), uint8_t(num(1)), argc > 2 ? text(2) : nullptr);
    else if (op == "HideTooltip")
        m_gui.HideTooltip();
    else if (op == "IsTooltipShown")
        r = m_gui.IsTooltipShown(), kind = Bool;
    else if (op == "LoadTitleScreen")
        m_gui.LoadTitleScreen();
    else if (op == "FadeInTitleScreen")
        m_gui.FadeInTitleScreen();
    else if (op == "ReleaseTitleScreen")
        m_gui.ReleaseTitleScreen();
    else if (op == "SetTooltipStyle")
        m_gui.SetTooltipStyle(text(0));
    else if (op == "EnableTooltips")
        m_gui.EnableTooltips(uint8_t(num(0)));
    else if (op == "SetTooltipByIndex")
        m_gui.SetTooltipByIndex(win(0), text(1));
    else if (op == "ShowColorSelector")
    {
        // The owner's notices go to the script's callback unless the owner
        // has one of its own. The selector's parts are named by their ids.
        m_gui.ShowColorSelector(win(0), num(1), uint32_t(num(2)), Callback, argc > 3 ? text(3) : nullptr);
        r = GetColorSelectorIndex();
        kind = Window;
        if (ZPWND* selector = m_gui.GetWindowPtrByIndex(int32_t(r)))
        {
            static const char* const kParts[] = {"colour_map", "colour_hue", "colour_red",
                                                 "colour_green", "colour_blue", "colour_swatch"};
            // The parts have consecutive ids in the order of kParts, so 1100 is colour_map and
            // 1105 is colour_swatch. A layout without one of them leaves that name unbound.
            for (int32_t k = 0; k < 6; ++k)
                if (int32_t part = selector->FindById(1100 + k); part > 0)
                    m_names[kParts[k]] = part;
        }
    }
    else if (op == "SetColorSelectorColour")
        m_gui.SetColorSelectorColour(uint32_t(num(0)));
    else if (op == "SetTextFloatByIndex")
    {
        // A double all the way: the window's text is the double's "%f" form.
        double value = 0;
        if (!ToolParseDouble(arg(1).text, value))
            Fail("not a number: " + arg(1).text);
        m_gui.SetTextFloatByIndex(win(0), value);
    }
    else
        Fail("unknown operation: " + op);
    // Bound before the result is printed, so "call CreateWindow ... -> a" already prints the new
    // name in its "= a".
    if (!bind.empty())
        m_names[bind] = int32_t(r);
    if (kind == Window)
        std::printf("= %s", WindowName(int32_t(r)).c_str());
    else
        std::printf("= %lld", (long long)r);
    std::printf("%s", outs.c_str());
    // The lists come last, after the operation has run, so what it wrote into them is visible.
    PrintBuffers();
    std::printf("\n");
}

// Sends one message to a window and prints the answer. "as FORM" and "-> NAME" may follow the four
// fixed words in either order. Both value words go through ValueArg, so they can be numbers,
// texts, windows or lists.
void EventScript::Send(const std::vector<Word>& a)
{
    if (a.size() < 5)
        Fail("send NAME MSG W L");
    int32_t index = WindowArg(a[1]);
    uint32_t message = uint32_t(Int(a[2]));
    intptr_t w = ValueArg(a[3]);
    intptr_t l = ValueArg(a[4]);
    std::string as, bind;
    for (size_t i = 5; i < a.size(); ++i)
    {
        if (a[i].text == "as" && i + 1 < a.size())
            as = a[++i].text;
        else if (a[i].text == "->" && i + 1 < a.size())
            bind = a[++i].text;
        else
            Fail("unexpected word: " + a[i].text);
    }
    intptr_t r = m_gui.SendMessageByIndex(index, message, w, l);
    if (!bind.empty())
    {
        // Stored twice: as a 32-bit window index for lines that name a window, and in full for
        // &r:NAME and ResultName.
        m_names[bind] = int32_t(r);
        m_results[bind] = r;
    }
    // The result forms that read the result as an address read it only
    // where there is memory: a message that answers a number fails the line.
    auto notThere = [&](const char* what) {
        // Can throw directly, unlike the notes taken in a callback, because the message has
        // already returned at this point.
        Fail("the result " + std::to_string(static_cast<long long>(r)) + " of message " + std::to_string(message) +
             " is no address of " + what);
    };
    std::string text;
    int32_t number = 0;
    float f[4] = {};
    // Without a form the answer prints as a signed number, and "hex" prints its low 32 bits. The
    // remaining forms read the answer as an address, and for those 0 prints as "= null".
    if (as.empty())
        std::printf("= %lld", (long long)r);
    else if (as == "hex")
        std::printf("= 0x%08X", unsigned(uint32_t(uintptr_t(r))));
    else if (as != "text" && as != "int*" && as != "f4")
        Fail("unknown result form: " + as);
    else if (!r)
        std::printf("= null");
    else if (as == "text")
    {
        // A message that answers a count instead of an address ends up here with a small number,
        // which the memory test turns into a failed line.
        if (!GuiMemoryText(reinterpret_cast<const void*>(r), text))
            notThere("a text");
        std::printf("= \"%s\"", text.c_str());
    }
    else if (as == "int*")
    {
        if (!GuiMemoryCopy(r, &number))
            notThere("a number");
        std::printf("= %d", number);
    }
    else
    {
        if (!GuiMemoryCopy(r, f, 4))
            notThere("four numbers");
        std::printf("= {%.4f,%.4f,%.4f,%.4f}", double(f[0]), double(f[1]), double(f[2]), double(f[3]));
    }
    PrintBuffers();
    std::printf("\n");
}

// cell NAME X Y [uid=WINDOW|&@NAME] [image="F"] [tooltip="T"] [text="T"] [proxy="T"]
// [proxyclass="C"] [-> CHILD]: adds a cell to the window field NAME.
void EventScript::Cell(const std::vector<Word>& a)
{
    if (a.size() < 4)
        Fail("cell NAME X Y [uid=WINDOW] [image=\"F\"] [tooltip=\"T\"] [text=\"T\"] [proxy=\"T\"] "
             "[proxyclass=\"C\"] [-> CHILD]");
    const int32_t field = WindowArg(a[1]);
    // Checked before anything is sent, since the record's address means something only to a window
    // field.
    if (!m_gui.IsClassByIndex(field, "windowsfield"))
        Fail("not a window field: " + a[1].text);
    WindowsFieldCell cell;
    cell.x = Int(a[2]);
    cell.y = Int(a[3]);
    std::string bind;
    for (size_t i = 4; i < a.size(); ++i)
    {
        const std::string& w = a[i].text;
        if (w == "->" && i + 1 < a.size())
        {
            bind = a[++i].text;
            continue;
        }
        // A word that is quoted as a whole has no key and is refused; key="text" arrives unquoted,
        // because SplitLine has already taken its quotes away.
        size_t equals = a[i].quoted ? std::string::npos : w.find('=');
        if (equals == std::string::npos)
            Fail("unexpected word: " + w);
        // Split at the first equals sign, so the value may hold more of them: text="a=b" gives the
        // key text and the value a=b.
        const std::string key = w.substr(0, equals), value = w.substr(equals + 1);
        if (intptr_t id = 0; key == "uid" && value.rfind("&@", 0) == 0 && GuiUnitsValue(value, id))
            cell.uid = *reinterpret_cast<const ZPUID*>(id);
        else if (key == "uid")
            m_gui.GetWindowUid(&cell.uid, WindowArg(Word{value, false}));
        else if (key == "image")
            cell.image = value.c_str();
        else if (key == "tooltip")
            cell.tooltip = value.c_str();
        else if (key == "text")
            cell.childText = value.c_str();
        else if (key == "proxy")
            cell.proxyText = value.c_str();
        else if (key == "proxyclass")
            cell.proxyClass = value.c_str();
        else
            Fail("unknown cell field: " + key);
    }
    // The field reports back through the same record: createdWindow is read from it afterwards, so
    // the record has to live until the send returns.
    intptr_t r = m_gui.SendMessageByIndex(field, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1);
    // A cell that was refused binds no name, and its window prints as "-".
    if (r && !bind.empty())
        m_names[bind] = cell.createdWindow;
    std::printf("= %lld window %s cell %d %d\n", (long long)r, r ? WindowName(cell.createdWindow).c_str() : "-",
                int(cell.x), int(cell.y));
}

// A single letter or digit stands for its character code: a gives 65 and 5 gives 53. Key codes
// below 10 therefore have to be written in hex, such as 0x8 for backspace; longer words are read
// as numbers from 0 to 255.
int32_t KeyArg(const Word& w)
{
    if (!w.quoted && w.text.size() == 1 && std::isalnum(static_cast<unsigned char>(w.text[0])))
        return std::toupper(static_cast<unsigned char>(w.text[0]));
    int32_t value = 0;
    char* end = nullptr;
    long v = std::strtol(w.text.c_str(), &end, 0);
    if (w.quoted || w.text.empty() || *end != 0 || v < 0 || v > 255)
        Fail("not a key: " + w.text);
    value = int32_t(v);
    return value;
}

void EventScript::Run(const std::string& line)
{
    // Frees what the previous line passed by address. Doing it here and not at the end keeps those
    // texts and lists alive while the loop prints the sounds of the line.
    m_texts.clear();
    m_uids.clear();
    m_buffers.clear();
    std::vector<Word> a = SplitLine(line);
    // Blank lines and lines whose first word starts with # do nothing, but the loop still counts
    // them, so reported numbers match the file.
    if (a.empty() || a[0].text[0] == '#')
        return;
    const std::string& cmd = a[0].text;
    // The count includes the command itself: need(3) asks for two arguments.
    auto need = [&](size_t n) {
        if (a.size() < n)
            Fail("too few words for " + cmd);
    };
    if (cmd == "create")
    {
        need(7);
        std::string title;
        std::vector<Word> rest(a.begin() + 1, a.end());
        // A quoted last word is the title and is taken off, so the remaining words can be read by
        // position and the optional flags and parent are told apart by their number.
        if (!rest.empty() && rest.back().quoted)
        {
            title = rest.back().text;
            rest.pop_back();
        }
        if (rest.size() < 6 || rest.size() > 8)
            Fail("create NAME CLASS X Y W H [FLAGS [PARENT]] [\"TITLE\"]");
        uint32_t flags = rest.size() > 6 ? uint32_t(Int(rest[6])) : 0;
        int32_t parent = rest.size() > 7 ? WindowArg(rest[7]) : 0;
        int32_t index = m_gui.CreateWindow(rest[1].text.c_str(), title.c_str(), flags, Int(rest[2]), Int(rest[3]),
                                           Int(rest[4]), Int(rest[5]), parent);
        m_names[rest[0].text] = index;
        std::printf("%s = %d\n", rest[0].text.c_str(), int(index));
    }
    else if (cmd == "call")
    {
        need(2);
        std::string bind;
        std::vector<Word> words = a;
        // "call OP -> NAME" is the shortest line with a binding, hence the four words. The arrow
        // and the name are cut off, so Call sees just the operation and its arguments.
        if (words.size() >= 4 && words[words.size() - 2].text == "->")
        {
            bind = words.back().text;
            words.resize(words.size() - 2);
        }
        Call(words, bind);
    }
    else if (cmd == "send")
        Send(a);
    else if (cmd == "cell")
        Cell(a);
    else if (cmd == "callback")
    {
        need(2);
        int32_t index = WindowArg(a[1]);
        // The third word is either "refuse" or the number the callback shall answer. Without it
        // the answer is 0 and an earlier refusal is lifted.
        const bool refuse = a.size() > 2 && !a[2].quoted && a[2].text == "refuse";
        if (refuse)
            m_refusing.insert(index);
        else
            m_refusing.erase(index);
        m_callbackResults[index] = a.size() > 2 && !refuse ? Int(a[2]) : 0;
        m_gui.SetCallbackByIndex(index, Callback, 0);
    }
    else if (cmd == "listener")
    {
        need(2);
        m_gui.SetCallbackDataByIndex(WindowArg(a[1]), &m_listener);
    }
    else if (cmd == "cursor")
    {
        need(3);
        // Moves the device's cursor only; the GUI notices at the next frame.
        s_device.cursorX = Int(a[1]);
        s_device.cursorY = Int(a[2]);
    }
    else if (cmd == "down" || cmd == "up")
    {
        need(2);
        if (a[1].text != "left" && a[1].text != "right")
            Fail("left or right, not " + a[1].text);
        Button(a[1].text == "left" ? 1 : 2, cmd == "down");
    }
    else if (cmd == "click")
    {
        // Any word other than "right" counts as the left button. The press and the release each
        // get a frame, because a poll sees only what is held at that moment and would miss a press
        // undone before it.
        int32_t vk = (a.size() > 1 && a[1].text == "right") ? 2 : 1;
        Button(vk, true);
        Frames(1);
        Button(vk, false);
        Frames(1);
    }
    else if (cmd == "dblclick")
    {
        // The second press comes two frames after the first, which is 40 ms on the stepped clock
        // with a step of 20.
        for (int i = 0; i < 2; ++i)
        {
            Button(1, true);
            Frames(1);
            Button(1, false);
            Frames(1);
        }
    }
    else if (cmd == "hold" || cmd == "drop")
    {
        need(2);
        // Keys share the held set with the mouse buttons and stay down across lines until "drop"
        // names them.
        Button(KeyArg(a[1]), cmd == "hold");
    }
    else if (cmd == "bind")
    {
        need(3);
        // The action is created when it does not exist yet. Without an input map the line does
        // nothing and does not fail.
        if (g_input)
            g_input->BindKey(g_input->FindOrAddAction(a[1].text.c_str(), nullptr, false), KeyArg(a[2]));
    }
    else if (cmd == "key")
    {
        need(2);
        // Parsed before the flag is raised, so a bad key cannot leave m_keyDown set.
        const int32_t key = KeyArg(a[1]);
        m_keyDown = true;
        m_gui.ProcessKeyboard(WM_KEYDOWN, uintptr_t(key));
        m_keyDown = false;
    }
    else if (cmd == "char")
    {
        need(2);
        // Goes to the GUI directly, while "text" and "ctrl" take the way through SDL and the
        // message queue.
        m_gui.ProcessKeyboard(WM_CHAR, uintptr_t(Int(a[1])));
    }
    else if (cmd == "text")
    {
        need(2);
        if (!a[1].quoted)
            Fail("text \"...\"");
        TypeText(a[1].text);
    }
    else if (cmd == "paste")
    {
        need(2);
        if (!a[1].quoted)
            Fail("paste \"...\"");
        SetClipboardTextA(a[1].text.c_str());
    }
    else if (cmd == "clip")
    {
        std::string clip;
        GetClipboardTextA(clip);
        std::printf("clip \"%s\"\n", clip.c_str());
    }
    else if (cmd == "chatline")
    {
        need(3);
        // Kept in a local so that the address passed below holds for the whole send.
        std::string layout = ReadResourceText(a[2].text);
        m_gui.SendMessageByIndex(WindowArg(a[1]), 142, reinterpret_cast<intptr_t>(layout.c_str()), 0);
    }
    else if (cmd == "chat")
    {
        need(4);
        if (!a[2].quoted || !a[3].quoted)
            Fail("chat WINDOW \"NAME\" \"TEXT\"");
        ChatMessage message;
        message.name = a[2].text.c_str();
        message.text = a[3].text.c_str();
        m_gui.SendMessageByIndex(WindowArg(a[1]), 19000, reinterpret_cast<intptr_t>(&message), 0);
    }
    else if (cmd == "ctrl")
    {
        need(2);
        // CtrlKey computes with the distance from 'a', so anything but one letter has to be
        // refused here.
        if (a[1].text.size() != 1 || !std::isalpha(static_cast<unsigned char>(a[1].text[0])))
            Fail("ctrl LETTER");
        CtrlKey(a[1].text[0]);
    }
    else if (cmd == "wheel")
    {
        need(2);
        // The wheel's distance belongs in the high word, as in the window message: 120 becomes
        // 0x00780000 and -120 becomes 0xFF880000.
        m_gui.ProcessKeyboard(WM_MOUSEWHEEL, uintptr_t(uint32_t(Int(a[1])) << 16));
    }
    else if (cmd == "frame")
    {
        int32_t count = 1;
        if (a.size() > 1 && (a[1].quoted || !ToolParseInt(a[1].text, 1, kMostFramesALine, count)))
            Fail("frame N: N from 1 to " + std::to_string(kMostFramesALine) + ", not " + a[1].text);
        Frames(count);
    }
    else if (cmd == "wait")
    {
        need(2);
        // Moves the clock without running a frame, so the GUI sees one jump at the next frame.
        // Negative times count as 0, and the video clock does not move.
        s_clockMs += uint64_t(std::max(Int(a[1]), 0));
    }
    else if (cmd == "state")
    {
        POINT c = m_gui.GetStoredCursor();
        std::printf("active %s focus %s capture %s hover %s drag %s move %s tooltip %s cursor %d %d\n",
                    WindowName(m_gui.GetActiveIndex()).c_str(), WindowName(m_gui.GetFocusIndex()).c_str(),
                    WindowName(m_gui.GetCaptureIndex()).c_str(), WindowName(m_gui.GetHoverIndex()).c_str(),
                    WindowName(m_gui.GetDraggedWindowIndex()).c_str(), WindowName(m_gui.GetMoveIndex()).c_str(),
                    WindowName(m_gui.GetTooltipIndex()).c_str(), int(c.x), int(c.y));
    }
    else if (cmd == "tree")
        Tree();
    else if (cmd == "styles")
    {
        need(2);
        if (!m_gui.LoadStyles(a[1].text.c_str()))
            Fail("cannot load the styles " + a[1].text);
        std::printf("styles %d\n", int(m_gui.GetStyleCount()));
    }
    else if (cmd == "layout")
    {
        need(2);
        GuiIndexes out;
        // The optional third word is the parent window. The indexes of the windows built come back
        // in out, which lets NameBySid make their sids usable as names.
        if (!m_gui.LoadLayoutFile(a[1].text.c_str(), &out, nullptr, a.size() > 2 ? WindowArg(a[2]) : 0, 0))
            Fail("cannot build the layout " + a[1].text);
        NameBySid(out);
        std::printf("layout %u\n", unsigned(out.GetCount()));
    }
    else if (cmd == "std")
    {
        need(2);
        auto* w = dynamic_cast<ZPWNDSTD*>(m_gui.GetWindowPtrByIndex(WindowArg(a[1])));
        if (!w)
            Fail("not a standard window: " + a[1].text);
        std::printf("caption");
        PrintRect(w->captionRect);
        std::printf(" close");
        PrintRect(w->closeIconRect);
        std::printf(" client");
        PrintRect(w->clientRect);
        std::printf(" vpos %d hpos %d\n", int(w->vScrollPos), int(w->hScrollPos));
    }
    else if (cmd == "order")
    {
        std::printf("order");
        for (const GuiManager::DrawEntry& e : m_gui.GetDrawList())
            std::printf(" %s", WindowName(e.windowIndex).c_str());
        std::printf("\n");
    }
    else if (cmd == "screen")
    {
        RECT s{}, v{};
        m_session.Graphics().GetScreenRect(s);
        m_gui.GetVirtualScreenRect(&v);
        // The virtual height of 1024 is written out as a constant; the width is the part that is
        // read from the manager.
        std::printf("screen %d %d virtual 0 0 %d 1024 scale %.8g\n", int(s.right - s.left), int(s.bottom - s.top),
                    int(v.right), double(m_gui.GetGuiScale()));
    }
    else if (cmd == "video")
    {
        need(3);
        std::printf("video %d\n", PlayVideo(a[1].text, WindowArg(a[2])) ? 1 : 0);
    }
    else if (cmd == "echo")
    {
        // Taken from the raw line, so repeated blanks and quotes are kept; one blank after the
        // command is dropped. The line has been split before, so an unpaired quote at the start of
        // a word still fails it.
        size_t at = line.find("echo");
        std::string rest = line.substr(at + 4);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        std::printf("%s\n", rest.c_str());
    }
    else if (cmd == "core" || cmd == "ref")
    {
        std::vector<std::string> words;
        for (const Word& w : a)
            words.push_back(w.text);
        // GuiUnitsLine reports through a bool and a text; turning that into Fail gives these lines
        // the same line number and exit code as the others.
        std::string error;
        if (!GuiUnitsLine(words, error))
            Fail(error);
    }
    else if (cmd == "box")
        AskMessageBox(a);
    else if (cmd == "fragnode")
    {
        need(9);
        // Filled from the words of this line and passed by address; both the record and the words
        // last until the send has returned.
        FragmentNodeDesc desc;
        desc.name = a[2].text.c_str();
        desc.fragment = Int(a[3]);
        desc.x = Int(a[4]);
        desc.y = Int(a[5]);
        desc.hasInput = Int(a[6]) != 0;
        desc.hasOutput = Int(a[7]) != 0;
        desc.start = Int(a[8]) != 0;
        m_gui.SendMessageByIndex(WindowArg(a[1]), 9900, reinterpret_cast<intptr_t>(&desc), 0);
    }
    else
        Fail("unknown command: " + cmd);
    // Checked once the command is back, so a bad address met in any callback along the way, frames
    // included, fails the line that set it off.
    FailOnBadAddress();
}

// The host path of --units, made absolute before the session moves into the
// program folder; empty without the option.
std::string UnitsPath(const GfxOptions& options)
{
    const std::string* units = options.Get("--units");
    if (!units)
        return std::string();
    char here[4096];
    // An absolute path is kept as it is; "units.txt" in /work becomes /work/units.txt. If the
    // folder cannot be read the path stays relative.
    if (!units->empty() && (*units)[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + *units;
    return *units;
}

// The back buffer as a PNG: 0, or 1 with the failure told.
int WriteGuiShot(ToolEngine& session, const std::string& path)
{
    PngImage picture;
    // The file is written only when the back buffer could be read; both failures give the same
    // message.
    if (!ReadBackBuffer(session.Graphics().GetDevice(), picture) || !WriteToolPng(path, picture))
        return ToolFail("cannot write '%s'", path.c_str());
    return 0;
}

// What events and shot set up around the manager, taken down in reverse.
void CloseGuiSession(ToolEngine& session, bool ownInput)
{
    // The scripted device is taken out before the input stage stops, and the clock before the
    // session closes. The input stage is stopped only when this run started it; one that was there
    // before is left running.
    ClearResourceStrings();
    SetInputDevice(nullptr);
    if (ownInput)
        session.Engine().StopFrom(EngineStage::Input);
    SetMillisecondClock(nullptr);
    session.Close();
}

// Options and the script are read first, then the session, the input, the game core and the units
// are set up, the lines run, and all of it is taken down again. The result is 0, or 1 from the
// first thing that fails.
int RunEvents(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, {"--no-core", "--trace"}) || options.words.size() != 1 ||
        !options.NamedOnly({"--size", "--step", "--shot", "--units"}))
        return ToolUsage("gui");
    int32_t width = 1280, height = 1024, step = 20;
    if (const std::string* size = options.Get("--size"); size && !ToolParsePair(*size, "x", 1, 16384, width, height))
        return ToolUsage("gui");
    if (const std::string* s = options.Get("--step"); s && !ToolParseInt(*s, 0, 100000, step))
        return ToolUsage("gui");
    const std::string* shot = options.Get("--shot");
    // Pictures need the gl backend. As the default is null, --shot without --backend is refused
    // here too.
    if (shot && options.backend != "gl")
        return ToolFail("--shot needs --backend gl");
    // The script is read whole before the session opens, because its path is relative to the
    // folder the tool was started in.
    std::ifstream file(options.words[0]);
    if (!file)
        return ToolFail("cannot open '%s'", options.words[0].c_str());
    const std::string unitsPath = UnitsPath(options);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);

    ToolEngine session("gui");
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(width, height);
    if (options.backend.empty())
        options.backend = "null";
    if (!session.OpenService(options.backend, width, height))
        return 1;
    // Drops the lines gathered while the session opened, so they do not mix with those of the
    // script.
    session.Lines().clear();
    s_clockMs = 1000;
    SetMillisecondClock(ToolClock);
    session.Kernel().fixedStepEnabled = true;
    // The kernel works in seconds and the tool's clock in milliseconds: a step of 20 is 0.02 here.
    // Both have to come from the same step for timers and animations to agree.
    session.Kernel().fixedStep = float(step) / 1000.0f;
    // The input map as start-up makes it, read through the script's device.
    const bool ownInput = !g_input && session.Engine().Start(EngineStage::Input);
    SetInputDevice(&kDevice);
    std::unique_ptr<GMMRVCORE> core;
    if (!options.Count("--no-core"))
    {
        core = std::make_unique<GMMRVCORE>();
        // The resource strings, as the game core reads them at its start.
        LoadResourceStrings("system\\resources.ini");
    }
    int code = 0;
    // A units file that fails to load skips the GUI part but not the teardown below, since the
    // session and the input are already up.
    if (std::string error; !unitsPath.empty() && !LoadGuiUnits(unitsPath, error))
        code = ToolFail("%s", error.c_str());
    if (code == 0)
    {
        // The manager on the scripted display, as a stage of the engine.
        ToolDisplay display;
        // The engine keeps the address of this local, so the option has to be set back to null
        // before display goes out of scope.
        session.Engine().Options().guiDisplay = &display;
        session.Engine().Start(EngineStage::Gui);
        GuiManager* gui = session.Engine().Gui();
        {
            // The block ends the script before the GUI stage is stopped. The guard is declared
            // second and so goes first, which puts the old fault handlers back while the script
            // still exists.
            EventScript script(*gui, session, step, options.Count("--trace") > 0);
            GuiScriptFaultGuard guard;
            for (size_t i = 0; i < lines.size(); ++i)
            {
                try
                {
                    // Given before the line runs and counted from 1, so a fault and a ScriptError
                    // name the same number.
                    GuiScriptFaultGuard::Line(i + 1);
                    script.Run(lines[i]);
                    script.Sounds();
                }
                catch (const ScriptError& error)
                {
                    // stdout is flushed first so that the output of the earlier lines stands
                    // before the message when both streams go to one place.
                    std::fflush(stdout);
                    std::fprintf(stderr, "line %zu: %s\n", i + 1, error.reason.c_str());
                    code = 1;
                    break;
                }
            }
        }
        std::fflush(stdout);
        // A picture is taken only after a script that ran to its end; it shows the last frame the
        // script drew.
        if (code == 0 && shot)
        {
            code = WriteGuiShot(session, *shot);
        }
        session.Engine().StopFrom(EngineStage::Gui);
        session.Engine().Options().guiDisplay = nullptr;
    }
    // Taken down in the reverse of the order above: the units, which were loaded last, then the
    // core, then the session.
    UnloadGuiUnits();
    core.reset();
    CloseGuiSession(session, ownInput);
    return code;
}

// gui shot LAYOUT [--size WxH] [--frames N] [--styles FILE] [--events SCRIPT] --out F.png: the styles and
// the layout (file-service names) built on gl, the event script run, the
// frames drawn and the last one written.
int RunShot(const ZpToolArgs& args)
{
    // --events is an optional script here and --out is required. Unlike RunEvents, this makes no
    // game core of its own and leaves the trace off.
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--size", "--frames", "--styles", "--events", "--out", "--units"}) || !options.Get("--out"))
        return ToolUsage("gui");
    int32_t width = 1280, height = 1024, frames = 1;
    if (const std::string* size = options.Get("--size"); size && !ToolParsePair(*size, "x", 1, 16384, width, height))
        return ToolUsage("gui");
    if (const std::string* n = options.Get("--frames"); n && !ToolParseInt(*n, 1, 1000, frames))
        return ToolUsage("gui");
    // The picture's path is the host's: taken from here before the session
    // moves into the program folder.
    std::string shot = *options.Get("--out");
    char here[4096];
    // Made absolute by hand: "out.png" started from /work becomes /work/out.png and still points
    // there after the session has changed folders.
    if (!shot.empty() && shot[0] != '/' && getcwd(here, sizeof here))
        shot = std::string(here) + "/" + shot;
    std::vector<std::string> lines;
    if (const std::string* events = options.Get("--events"))
    {
        std::ifstream file(*events);
        if (!file)
            return ToolFail("cannot open '%s'", events->c_str());
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
    }
    const std::string unitsPath = UnitsPath(options);
    ToolEngine session("gui");
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(width, height);
    if (!session.OpenService("gl", width, height))
        return 1;
    // The frames of the script's 20 ms steps (a tooltip's delay, a glow).
    session.Kernel().fixedStepEnabled = true;
    // 0.02 seconds matches the step of 20 milliseconds given to the EventScript below; a change to
    // one needs the other.
    session.Kernel().fixedStep = 0.02f;
    session.Lines().clear();
    s_clockMs = 1000;
    SetMillisecondClock(ToolClock);
    // The input map as start-up makes it, read through the script's device.
    const bool ownInput = !g_input && session.Engine().Start(EngineStage::Input);
    SetInputDevice(&kDevice);
    int code = 0;
    if (std::string error; !unitsPath.empty() && !LoadGuiUnits(unitsPath, error))
        code = ToolFail("%s", error.c_str());
    if (code == 0)
    {
        // The manager on the scripted display, as a stage of the engine.
        ToolDisplay display;
        session.Engine().Options().guiDisplay = &display;
        session.Engine().Start(EngineStage::Gui);
        GuiManager* gui = session.Engine().Gui();
        EventScript script(*gui, session, 20, false);
        // The resource strings, as the game core reads them at its start.
        LoadResourceStrings("system\\resources.ini");
        const std::string* styles = options.Get("--styles");
        GuiIndexes out;
        // The styles go first, and the layout is not built when they fail to load.
        if (styles && !gui->LoadStyles(styles->c_str()))
            code = ToolFail("cannot load the styles '%s'", styles->c_str());
        else if (!gui->LoadLayoutFile(options.words[0].c_str(), &out, nullptr, 0, 0))
            code = ToolFail("cannot build the layout '%s'", options.words[0].c_str());
        script.NameBySid(out);
        {
            GuiScriptFaultGuard guard;
            // The test of code skips the script when the styles or the layout failed, and ends the
            // loop after the first bad line.
            for (size_t i = 0; code == 0 && i < lines.size(); ++i)
            {
                try
                {
                    GuiScriptFaultGuard::Line(i + 1);
                    script.Run(lines[i]);
                    script.Sounds();
                }
                catch (const ScriptError& error)
                {
                    std::fflush(stdout);
                    std::fprintf(stderr, "line %zu: %s\n", i + 1, error.reason.c_str());
                    code = 1;
                }
            }
        }
        if (code == 0)
        {
            // Drawn after the script, so even an empty script leaves at least one frame in the
            // back buffer, and the picture is the last of them.
            script.Frames(frames);
            code = WriteGuiShot(session, shot);
        }
        std::fflush(stdout);
        // The stage is stopped while display still exists, and only then is its address taken out
        // of the options.
        session.Engine().StopFrom(EngineStage::Gui);
        session.Engine().Options().guiDisplay = nullptr;
    }
    UnloadGuiUnits();
    CloseGuiSession(session, ownInput);
    return code;
}

int RunClasses(const ZpToolArgs& args)
{
    if (args.size() != 1)
        return ToolUsage("gui");
    std::vector<std::string> names;
    // The registrars form a linked list, which can be read without opening a session.
    for (const WindowClassRegistrar* r = WindowClassRegistrar::Head(); r; r = r->Next())
        names.push_back(r->GetName());
    // Sorted, so the output does not depend on the order in which the classes registered.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        std::printf("%s\n", name.c_str());
    return 0;
}

} // namespace

namespace {
// Each row gives the verb, its arguments, a one-line help, the function and, for some, further
// help text. The functions check their own arguments, so a new option has to be added both there
// and in the text here.
const ZpToolVerb kGuiVerbs[] = {
    {"events", "SCRIPT [--size WxH] [--backend null|gl] [--program DIR] [OPTIONS]",
     "the manager driven by a script of events, printing what the windows do", RunEvents,
     "--set NAME=VALUE (repeatable), --step MS, --no-core, --trace, --shot OUT.png"},
    {"classes", "", "the registered window classes", RunClasses},
    {"layout", "FILE [--size WxH] [--program DIR] [--write OUT.rs] [--header OUT.rs FIRST] [--service]",
     "a layout file read, its windows printed, written back when asked", RunGuiLayout,
     "the build's warnings and errors (an include cycle, a class nobody registers) go to stderr\n"
     "--service: then the texture load options and 2-D transforms the build set on the\n"
     "graphics service, and its texture category and transform afterwards"},
    {"keywords", "", "the layout keywords", RunGuiKeywords},
    {"style", "FILE NAME|--index N [--program DIR]", "one style of a style file", RunGuiStyle},
    {"shot", "LAYOUT [--size WxH] [--frames N] [--styles FILE] [--events SCRIPT] --out F.png",
     "a layout drawn headless", RunShot,
     "--program DIR\n"
     "samples: System\\Gui\\widgets.rs, controls.rs, field.rs, edit.rs, units.rs (with --units FILE),\n"
     "editors.rs, lists.rs, with their *_events.txt scripts in data/System/Gui/"},
    {"colour", "0xAARRGGBB | --hsv H S V", "a colour to HSV and back", RunGuiColour},
    {"skillgrid", "--start C,R --cell C,R,COST... [--points N] [--buy C,R]...",
     "a skill grid's outlines and purchases", RunGuiSkillGrid},
    {"nodes", "SCRIPT [--program DIR]", "a node graph built from a script, its text written", RunGuiNodes},
};
} // namespace

ZPTOOL_GROUP("gui", "the GUI: layouts, styles, event scripts and pictures of windows", kGuiVerbs, nullptr);
