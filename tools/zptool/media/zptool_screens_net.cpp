// "zptool screens turntimer": the turn-timer panel stepped over falling
// remaining times, printing what it shows and each warning tick.
#include "zptool_screens_net.h"

#include "game/core/gmMRVTurnTimerHud.h"
#include "net/zp_net_settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

std::vector<float> s_timerTicks;

void KeepTimerTick(float volume)
{
    s_timerTicks.push_back(volume);
}

// NAME=VALUE for one of the network settings.
bool SetNetSetting(const std::string& assignment)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    uint32_t count = 0;
    const NetSettingView* settings = GetNetSettings(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (strcasecmp(settings[i].name, name.c_str()) != 0)
            continue;
        if (settings[i].number)
            return ToolParseFloat(value, *settings[i].number);
        if (settings[i].integer)
            return ToolParseInt(value, INT32_MIN, INT32_MAX, *settings[i].integer);
    }
    return false;
}

} // namespace

int ScreensTurntimerCommand(const ZpToolArgs& args)
{
    float from = 0.0f;
    float dt = 0.0f;
    int32_t frames = -1;
    bool remote = false;
    bool hasFrom = false;
    bool hasDt = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--from" && hasValue)
            hasFrom = ToolParseFloat(args[++i], from);
        else if (args[i] == "--dt" && hasValue)
            hasDt = ToolParseFloat(args[++i], dt);
        else if (args[i] == "--frames" && hasValue)
        {
            if (!ToolParseInt(args[++i], 0, 1000000, frames))
                return ToolUsage("screens");
        }
        else if (args[i] == "--remote")
            remote = true;
        else if (args[i] == "--set" && hasValue)
        {
            if (!SetNetSetting(args[++i]))
                return ToolFail("--set: no network setting '%s'", args[i].c_str());
        }
        else
            return ToolUsage("screens");
    }
    if (!hasFrom || !hasDt || frames < 0)
        return ToolUsage("screens");
    TurnTimerHud hud;
    hud.tickHook = &KeepTimerTick;
    std::string shown;
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        s_timerTicks.clear();
        hud.Update(from - dt * float(frame), !remote, dt);
        const std::string text = hud.GetText().GetText() ? hud.GetText().GetText() : "";
        if (frame == 0 || text != shown)
            std::printf("show %s\n", text.empty() ? "-" : text.c_str());
        shown = text;
        for (float volume : s_timerTicks)
            std::printf("tick %.4f\n", double(volume));
    }
    std::fflush(stdout);
    return 0;
}
