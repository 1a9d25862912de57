// The arena bar verbs of "zptool unit run": the health-bar mode, the unit the
// arena interface shows, a unit's bar made and laid out with the camera on
// the unit, and the bars' state after each run of frames.
#include "zptool_unit_script.h"

#include "Headers/zp_igobject.h"
#include "game/core/gmMRVCore.h"
#include "game/core/view/zp_go_kvcharbar.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <string>

namespace {

// The screen of the units session: the unit the camera looks at is drawn at
// its centre.
constexpr int32_t kScreenCentreX = 320;
constexpr int32_t kScreenCentreY = 240;

const char* MarksName(bool buff, bool debuff)
{
    return buff && debuff ? "both" : buff ? "buff" : debuff ? "debuff" : "none";
}

std::string RectText(const int32_t* r)
{
    return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
           std::to_string(r[3]);
}

ZPGoKVCharBar* BarOf(const MRVUNIT& unit)
{
    return dynamic_cast<ZPGoKVCharBar*>(ZPIGObject::FromUid(unit.charBar));
}

} // namespace

bool UnitScript::RunBarLine(const std::vector<std::string>& w, bool& handled, std::string& error)
{
    handled = false;
    const std::string& cmd = w[0];
    if (cmd != "barmode" && cmd != "barshown" && cmd != "bar")
        return true;
    handled = true;
    if (w.size() != 2)
        return error = "wrong number of arguments", false;
    if (cmd == "barmode")
    {
        if (w[1] != "0" && w[1] != "1" && w[1] != "2")
            return error = "expected barmode 0|1|2", false;
        m_core.View().Bars().healthBarMode = w[1][0] - '0';
        return true;
    }
    if (cmd == "barshown" && w[1] == "-")
    {
        m_core.View().Bars().shownUnit = ZPUID();
        return true;
    }
    MRVUNIT* unit = Unit(w[1], error);
    if (!unit)
        return false;
    if (cmd == "barshown")
    {
        m_core.View().Bars().shownUnit = unit->id;
        return true;
    }
    // The unit's own bar when its scene made one, else one made here in the
    // scene, linked to the unit and kept by it.
    ZPGoKVCharBar* bar = BarOf(*unit);
    const bool made = !bar;
    if (!bar)
    {
        ZPUID id;
        if (!g_scene || !g_scene->CreateObject("ZPGoKVCharBar", id, "bar"))
            return error = "no bar class", false;
        bar = dynamic_cast<ZPGoKVCharBar*>(ZPIGObject::FromUid(id));
        if (!bar)
            return error = "no bar class", false;
        bar->SetUnitUid(unit->id);
        unit->charBar = id;
        // Under the unit's scene when it has one, as the unit makes it.
        if (ZPIGObject::FromUid(unit->visibleScene))
            g_scene->AttachObject(unit->visibleScene, id, false, false);
    }
    Drain();
    const char* id = unit->unitId.GetText();
    m_output.push_back(std::string("bar ") + id + (made ? " made" : " kept") + " order " +
                       std::to_string(bar->GetRenderOrder()));
    CharBarLayout layout;
    if (!bar->Layout(kScreenCentreX, kScreenCentreY, layout))
    {
        m_output.push_back(std::string("draw ") + id + " none");
        return true;
    }
    char colour[16];
    std::snprintf(colour, sizeof colour, "%08X", layout.colour);
    std::string text = std::string("draw ") + id + (layout.own ? " own" : " enemy") + " colour " + colour + " bar " +
                       RectText(layout.bar) + " life " + RectText(layout.life);
    if (layout.showBuff)
        text += " buff " + RectText(layout.buff);
    if (layout.showDebuff)
        text += " debuff " + RectText(layout.debuff);
    if (layout.stance != CharBarStance::None)
        text += std::string(" ") + GetCharBarStanceName(layout.stance) + " " + RectText(layout.stanceRect);
    if (layout.showText)
        text += " text " + std::to_string(layout.textAt[0]) + "," + std::to_string(layout.textAt[1]) + " \"" +
                layout.text.GetText() + "\"";
    m_output.push_back(text);
    return true;
}

void UnitScript::StepBars(float dt)
{
    for (const auto& unit : m_units)
        if (ZPGoKVCharBar* bar = BarOf(*unit))
            bar->Step(dt);
}

void UnitScript::ShowBars()
{
    char line[256];
    for (const auto& unit : m_units)
    {
        ZPGoKVCharBar* bar = BarOf(*unit);
        if (!bar)
            continue;
        CharBarLayout layout;
        if (!bar->Layout(kScreenCentreX, kScreenCentreY, layout))
        {
            std::snprintf(line, sizeof line, "bar %s hidden", unit->unitId.GetText());
            m_output.push_back(line);
            continue;
        }
        std::snprintf(line, sizeof line, "bar %s alpha %u life %d marks %s stance %s", unit->unitId.GetText(),
                      layout.colour >> 24, layout.life[2] - layout.life[0], MarksName(bar->markBuff, bar->markDebuff),
                      GetCharBarStanceName(layout.stance));
        m_output.push_back(line);
    }
}
