// "zptool core run" lines of the core's services (zptool_core_services.h).
#include "zptool_core_services.h"
#include "zptool.h"
#include "zptool_core_game.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"

#include <cstdio>
#include <string>

namespace {

// A unit of the world map by unique name, party members included; "-" is
// none.
MRVUNIT* ServiceUnit(GMMRVCORE& core, const std::string& name)
{
    return name == "-" ? nullptr : core.worldScene.FindUnitByUnicName(name.c_str());
}

void PrintCameraLock(const GMMRVCORE& core)
{
    std::printf("camera control %d locks %d\n", core.Screens().IsCameraControlAllowed() ? 1 : 0,
                core.Screens().cameraLock);
}

// The callers empty lastSoundFile before they ask for a sound. "sound none" therefore means that
// this request set no file, where otherwise the file of an earlier line would still show.
void PrintSound(const GMMRVCORE& core)
{
    if (core.Sound().lastSoundFile.IsEmpty())
        std::printf("sound none\n");
    else
        std::printf("sound \"%s\"\n", core.Sound().lastSoundFile.GetText());
}

std::string ScriptLine(GMMRVCORE& core, const std::vector<std::string>& w)
{
    std::string text;
    for (size_t i = 1; i < w.size(); ++i)
        text += (i > 1 ? " " : "") + w[i];
    // The hook's lambda captures nothing, so it can reach this text only because it is static. A
    // static keeps its value between calls, so the error of the line before has to be cleared.
    static std::string s_error;
    s_error.clear();
    // Only the first message is kept; later ones of the same run are dropped.
    SetScriptErrorHook([](const char* message) {
        if (s_error.empty())
            s_error = message ? message : "";
    });
    // The script gets a quest of its own that lives only until this function returns.
    HexmapQuest quest;
    quest.name = "zptool";
    const bool ran = core.worldScene.ExecuteQuestScript(text.c_str(), &quest);
    // The hook comes off right after the run, so that errors of other scripts do not land in this
    // text. A message outranks the return value below: "not run" prints only when the script
    // returned false without any message.
    SetScriptErrorHook(nullptr);
    if (!s_error.empty())
        std::printf("script error \"%s\"\n", s_error.c_str());
    else if (!ran)
        std::printf("script error \"%s\"\n", "not run");
    else
        std::printf("script ok\n");
    return "";
}

} // namespace

// The verb and its number of words must both fit, else the line ends at "-". Words that cannot be
// used come back as the error text, while the outcome of a call is printed and "" returned, even
// for a script that failed.
std::string RunCoreServiceVerb(CoreGame& session, const std::vector<std::string>& w)
{
    if (w.empty())
        return "-";
    GMMRVCORE& core = session.Core();
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "script" && n >= 1)
        return ScriptLine(core, w);
    if ((verb == "lockcam" || verb == "unlockcam") && n == 0)
    {
        if (verb == "lockcam")
            core.Screens().LockCameraControl();
        else
            core.Screens().UnlockCameraControl();
        // Printed after the change and with the raw cameraLock value, so that two "lockcam" lines
        // in a row show what the second lock did to it.
        PrintCameraLock(core);
        return "";
    }
    if (verb == "daytime" && (n == 1 || (n == 2 && w[2] == "blend")))
    {
        int32_t daytime = 0;
        if (!ToolParseInt(w[1], -1000000, 1000000, daytime))
            return "bad daytime '" + w[1] + "'";
        // The number printed is the one SetDaytime returns, not the one typed. The third word can
        // only be "blend" here, so n == 2 is enough to ask for blending.
        const int32_t stored = core.Script().SetDaytime(daytime, n == 2);
        std::printf("daytime %d %s\n", stored, core.Script().GetDaytimeName().GetText());
        return "";
    }
    if (verb == "voice" && n == 2)
    {
        MRVUNIT* unit = ServiceUnit(core, w[1]);
        int32_t event = 0;
        if (!ToolParseInt(w[2], 0, 1000, event))
            return "bad voice event '" + w[2] + "'";
        // Emptied so that PrintSound reports this voice and not an earlier sound.
        core.Sound().lastSoundFile = "";
        core.PlayUnitVoice(unit, event, 1.0f);
        PrintSound(core);
        return "";
    }
    if (verb == "geis" && n == 1)
    {
        int32_t event = 0;
        if (!ToolParseInt(w[1], -1000, 1000, event))
            return "bad event '" + w[1] + "'";
        core.Sound().lastSoundFile = "";
        core.Sound().PlayGEISSound(event, 1.0f);
        PrintSound(core);
        return "";
    }
    // A fourth word is let in only for logdamage and only when it is "crit", so n == 4 further
    // down stands for a critical hit. A "-" in place of either unit passes null to the log call.
    if ((verb == "logdamage" && (n == 3 || (n == 4 && w[4] == "crit"))) || (verb == "logheal" && n == 3))
    {
        const MRVUNIT* a = ServiceUnit(core, w[1]);
        const MRVUNIT* d = ServiceUnit(core, w[2]);
        int32_t amount = 0;
        if (!ToolParseInt(w[3], -1000000, 1000000, amount))
            return "bad amount '" + w[3] + "'";
        CString line;
        if (verb == "logdamage")
            core.Battle().LogDamage(a, d, amount, n == 4, line);
        else
            core.Battle().LogHeal(a, d, amount, line);
        std::printf("log \"%s\"\n", line.GetText());
        return "";
    }
    if (verb == "status" && n == 1)
    {
        std::printf("status %d\n", core.Script().ShowStatusLine(w[1].c_str()) ? 1 : 0);
        return "";
    }
    if (verb == "kill-stat" && n == 2)
    {
        const MRVUNIT* victim = ServiceUnit(core, w[2]);
        // Unlike the battle-log lines, this one needs a unit, so "-" is refused too.
        if (!victim)
            return "unknown unit '" + w[2] + "'";
        core.CountKillStatistics(w[1].c_str(), victim);
        return "";
    }
    if (verb == "objectives" && n == 0)
    {
        // Objectives print first, then the notice lines of both kinds. The closing number counts
        // the objectives only, not the notices.
        const ObjectivesPanel& panel = core.View().Objectives();
        for (const std::unique_ptr<Objective>& o : panel.GetObjectives())
            std::printf("objective %s \"%s\" %s state %d\n", o->id.GetText(), o->textId.GetText(),
                        o->main ? "main" : "secondary", o->state);
        for (const ObjectiveLine& l : panel.GetMainLines())
            std::printf("notice main \"%s\"\n", l.text.GetText());
        for (const ObjectiveLine& l : panel.GetSecondaryLines())
            std::printf("notice secondary \"%s\"\n", l.text.GetText());
        std::printf("objectives %u\n", unsigned(panel.GetObjectives().size()));
        return "";
    }
    return "-";
}
