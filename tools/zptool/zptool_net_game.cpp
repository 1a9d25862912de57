// net identity, check-identity, turntimer and timescale: the local identity
// text and the join check against a lobby's, the acting machine's turn timer
// and the game-clock catch-up of a lagging machine.

#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_timers.h"
#include "platform/win32/win_file.h"
#include "zptool.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// LocalIdentityText sets this as the log sink while the packs load, so that what is logged during
// the load goes nowhere.
void DropLogLine(const char*, size_t, void*) {}

// The identity text of the game data of a program folder (the current one
// when none is given).
bool LocalIdentityText(const std::string& program, std::string& text)
{
    // The starting folder is kept because the load below names its folders relative to the current
    // one, so the process has to move into the program folder and back. When getcwd fails, the
    // empty text switches off the return at the end.
    char here[4096];
    if (!getcwd(here, sizeof here))
        here[0] = 0;
    if (!program.empty() && chdir(program.c_str()) != 0)
        return false;
    PackTable packs;
    // The order of these three matters: they are destroyed in reverse, so the manager goes while
    // the file access it was handed, and the table behind that, still exist.
    PackTableFileAccess access(packs);
    ZP_MODIFICATIONS manager;
    manager.SetFileAccess(&access);
    // The game's own file (the one the player starts only becomes it), as the
    // game reads its digests from itself.
    const std::string binary = std::string(program.empty() ? here : "") + (program.empty() ? "/" : "") +
                               "MorvainOreth.bin";
    // With a program folder the bare name is enough, as the process already stands there; without
    // one the path is absolute, so from /games/zp it is /games/zp/MorvainOreth.bin. When there is
    // no such regular file, no program path is set and the load still runs.
    if (IsRegularFile(binary.c_str()))
        manager.SetProgramPath(program.empty() ? binary.c_str() : "MorvainOreth.bin");
    CString accepted;
    LogSetSink(&DropLogLine, nullptr);
    manager.Load(true, accepted, true, "", "", "", "Resources\\", "System\\");
    LogSetSink(nullptr, nullptr);
    text = manager.GetIdentityText().GetText();
    // Going back lets relative paths used after this call mean what they meant before it.
    if (here[0] && chdir(here) != 0)
        return false;
    return true;
}

// Takes "--program X" at i and leaves i on the value, so the caller's ++i passes both. A trailing
// "--program" without a value is not taken and ends as a usage error in both callers. Given twice,
// the later folder wins.
bool ProgramOption(const ZpToolArgs& args, size_t& i, std::string& program)
{
    if (args[i] == "--program" && i + 1 < args.size())
    {
        program = args[++i];
        return true;
    }
    return false;
}

} // namespace

int NetIdentity(const ZpToolArgs& args)
{
    std::string program;
    for (size_t i = 1; i < args.size(); ++i)
        if (!ProgramOption(args, i, program))
            return ToolUsage("net identity");
    std::string text;
    if (!LocalIdentityText(program, text))
        return ToolFail("cannot enter the program folder '%s'", program.c_str());
    std::printf("%s\n", text.c_str());
    return 0;
}

int NetCheckIdentity(const ZpToolArgs& args)
{
    std::string program, file;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (ProgramOption(args, i, program))
            continue;
        // Just one operand is allowed, so a second one is refused like an unknown option.
        if (!file.empty() || args[i].rfind("--", 0) == 0)
            return ToolUsage("net check-identity");
        file = args[i];
    }
    if (file.empty())
        return ToolUsage("net check-identity");
    std::string lobby;
    if (!ReadWholeFile(file.c_str(), lobby, 1u << 20))
        return ToolFail("cannot read '%s'", file.c_str());
    std::string local;
    if (!LocalIdentityText(program, local))
        return ToolFail("cannot enter the program folder '%s'", program.c_str());
    // A text equal to the local one is never parsed, as at a join.
    const std::string error = lobby == local ? std::string() : CheckIdentity(lobby, local);
    if (error.empty())
        std::printf("match\n");
    else
        std::printf("error %s\n", error.c_str());
    // A mismatch is an answer and not a failure of the tool: the exit code is 0 either way, and a
    // script has to read the printed line.
    return 0;
}

int NetTurnTimer(const ZpToolArgs& args)
{
    // The -1 values mean "not given": --start and --frames have no default, and the range check
    // after the loop refuses the command without them.
    float start = -1.0f, dt = 0.1f;
    long frames = -1;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--start" && i + 1 < args.size())
            start = std::strtof(args[++i].c_str(), nullptr);
        else if (args[i] == "--dt" && i + 1 < args.size())
            dt = std::strtof(args[++i].c_str(), nullptr);
        else if (args[i] == "--frames" && i + 1 < args.size())
            frames = std::strtol(args[++i].c_str(), nullptr, 10);
        else
            return ToolUsage("net turntimer");
    }
    if (start <= 0.0f || !(dt > 0.0f) || frames < 0)
        return ToolUsage("net turntimer");
    TurnTimerSync sync;
    float timer = start;
    for (long frame = 0; frame < frames; ++frame)
    {
        // With --start 1 --dt 0.25 the timer reads 0.75, 0.5, 0.25 and then 0, so "end-turn" comes
        // in the fourth frame; with --frames 3 it is never printed.
        timer -= dt;
        if (timer > 0.0f)
        {
            if (sync.Take(timer, NET_TIMER_TURN))
                std::printf("sync %.2f\n", double(timer));
            continue;
        }
        // The turn ends once; this machine no longer acts.
        std::printf("end-turn\n");
        break;
    }
    return 0;
}

int NetTimeScale(const ZpToolArgs& args)
{
    float lag = -1.0f, seconds = -1.0f, dt = 0.1f, from = 1.0f, base = 1.0f;
    for (size_t i = 1; i < args.size(); ++i)
    {
        float* target = args[i] == "--lag"       ? &lag
                        : args[i] == "--seconds" ? &seconds
                        : args[i] == "--dt"      ? &dt
                        : args[i] == "--from"    ? &from
                        : args[i] == "--base"    ? &base
                                                 : nullptr;
        // An unknown option and a known one without its value both end here, before anything is
        // parsed into the target.
        if (!target || i + 1 >= args.size())
            return ToolUsage("net timescale");
        *target = std::strtof(args[++i].c_str(), nullptr);
    }
    // A lag or a length of zero is allowed. The negated tests also refuse a NaN, which strtof
    // accepts as input and which "dt <= 0" would let through.
    if (lag < 0.0f || seconds < 0.0f || !(dt > 0.0f) || !(from > 0.0f) || !(base > 0.0f))
        return ToolUsage("net timescale");
    GameClockSync clock;
    clock.baseScale = base;
    float scale = from;
    // The half rounds to the nearest frame count, so a quotient just under a whole number loses no
    // frame: 1 second at 0.25 gives 4.5, cut to 4.
    const long frames = long(seconds / dt + 0.5f);
    for (long frame = 0; frame < frames; ++frame)
    {
        // The newest time is always the lag short of where a full step would take the clock: at 10
        // with a dt of 0.1 and a lag of 0.5 it is 9.6.
        const float newest = clock.gameClock + dt - lag;
        const float next = clock.StepFollowing(dt, newest, scale);
        // Only changes are printed, the first frame being compared with --from. The new scale is
        // then the input of the next frame.
        if (next != scale)
            std::printf("scale %.2f %.4g\n", double(clock.gameClock), double(next));
        scale = next;
    }
    return 0;
}
