// The battle HUD's preview of the unit under the cursor: the power-node line
// of the hex, the unit's hit points and what the acting unit would do to it,
// in frame window 1022; the unit's panel is marked meanwhile.

#include "game/screens/gmMRVArenaHud.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/screens/gmMRVArenaEndScreens.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <algorithm>

namespace {

// Fills one frame window with text lines about a hex and the unit given with it, and keeps that
// unit's panel marked while they stand. BuildPreview removes the lines of the previous call, adds
// up to three new ones (zone, hit points, expected effect), moves the mark and fits the frame's
// height. The zone rules take a callable instead of the core, so they run without a battle.
// previewLines and markedPanel carry over between calls, since the next BuildPreview removes
// through them what the last one left; ClearPreview drops both unless previewSelected is set.
constexpr int32_t kPreviewFrameId = 1022;
constexpr int32_t kPreviewLineHeight = 24;
constexpr int32_t kPreviewFirstTop = -10;
// Floor for the y reached after the last line. None, one or two lines end at -10, 14 and 38, so
// they share one frame height of 24 + 40 = 64; three lines end at 62 and give 86.
constexpr int32_t kMinLinesBottom = 40;
constexpr uint32_t kMarkPanel = 10324;
constexpr const char* kPreviewFont = "Linotype_24";

// The id doubles as the fallback text, so an untranslated string shows its id.
CString Expand(const char* id, TEXT_PARAMS& params)
{
    CString out;
    ExpandTextTemplate(out, CString(TranslateText(id, id)), &params);
    return out;
}

} // namespace

// The first matching zone wins, in the order range, melee, magic, so a hex lying in several gets
// one line. Null means no zone matched, and the caller then adds no line.
const char* GMMRV_ARENA_INTERFACE::PowerNodeLine(const std::function<bool(const char*)>& inZone)
{
    if (inZone("sn_range"))
        return "str_AI_powernode_range_attack";
    if (inZone("sn_melee"))
        return "str_AI_powernode_melee_attack";
    if (inZone("sn_magic"))
        return "str_AI_powernode_magic_attack";
    return nullptr;
}

// Kind 3 is served by two zones, melee or range; a kind outside 0 to 3 matches none, so it gets no
// zone bonus.
bool GMMRV_ARENA_INTERFACE::AttackKindInZone(int32_t kind, const std::function<bool(const char*)>& inZone)
{
    switch (kind)
    {
    case 0: return inZone("sn_melee");
    case 1: return inZone("sn_magic");
    case 2: return inZone("sn_range");
    case 3: return inZone("sn_melee") || inZone("sn_range");
    default: return false;
    }
}

void GMMRV_ARENA_INTERFACE::BuildPreview(int32_t hex, const ZPUID& unitId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui)
        return;
    MRVUNIT* active = MRVUNIT::FromId(core->arenaScene.GetActiveUnit());
    previewHex = hex;
    // The old lines go before new ones are made, because previewLines is the one record of which
    // windows to destroy.
    DestroyWindows(previewLines);
    const ZPUID frame = Control(kPreviewFrameId);
    RECT frameRect{0, 0, 0, 0};
    if (!frame.IsNull())
        g_gui->GetClientRect(&frame, &frameRect);
    const int32_t width = int32_t(frameRect.right - frameRect.left);
    const int32_t parent = frame.IsNull() ? 0 : std::max(g_gui->GetWindowIndex(&frame), 0);
    int32_t y = kPreviewFirstTop;
    // Empty text takes no room. A line whose window can't be created still moves y down, so the
    // frame is sized as if it were there.
    auto addLine = [&](const char* text) {
        if (!text || !*text)
            return;
        const int32_t window = g_gui->CreateWindow("text", "", 0, 0, y, width, kPreviewLineHeight, parent);
        y += kPreviewLineHeight;
        if (window <= 0)
            return;
        // Text only: no background of its own over the frame.
        g_gui->SendMessageByIndex(window, 18, 0, 0);
        g_gui->SendMessageByIndex(window, 35, intptr_t(0xFF000000u), 0);
        g_gui->SetFontByIndex(window, kPreviewFont);
        g_gui->SendMessageByIndex(window, 9012, 1, 0);
        g_gui->SetTextByIndex(window, text);
        ZPUID uid;
        g_gui->GetWindowUid(&uid, window);
        previewLines.Add(uid);
    };
    // A negative hex is in no zone, so the zone rules can be asked about a place off the field
    // without the core being called.
    auto inZoneAt = [core](int32_t at) {
        return [core, at](const char* zone) { return at >= 0 && core->IsHexInZone(zone, at); };
    };
    if (const char* node = PowerNodeLine(inZoneAt(hex)))
        addLine(TranslateText(node, node));
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (unit)
    {
        TEXT_PARAMS params;
        // A unit without a name of its own is called by its profile's.
        params.AddString("name", CString(ArenaEndRules::DisplayName(*unit)));
        params.AddInt("hp", unit->hp);
        params.AddInt("hpmax", unit->GetMaxHp());
        addLine(Expand("str_AI_HP", params).GetText());
    }
    const MRV_PLAYSIDE* activeSide = active ? core->GetPlaysideByRaceName(active->side.GetText()) : nullptr;
    // The effect line is for a controlled side's turn only; otherwise the preview stops at the hit
    // points.
    if (unit && active && activeSide && core->IsControlledSide(activeSide, false))
    {
        const bool sameSide = unit->side.EqualNoCase(active->side.GetText());
        const bool healer = active->IsHealer();
        CString line;
        if (sameSide && healer)
        {
            int32_t heal = active->stats.GetDmg();
            const int32_t kind = active->desc ? active->desc->unit_class : 0;
            // The zone that counts is the one under the healer, not under the previewed unit: a
            // heal of 30 shows as 60 when the healer's own hex suits its class.
            if (AttackKindInZone(kind, inZoneAt(active->hex)))
                heal *= 2;
            TEXT_PARAMS params;
            params.AddInt("heal", heal);
            line = Expand("sid_heal2", params);
        }
        else if (sameSide)
            line = TranslateText("sid_ally", "sid_ally");
        else if (healer)
            line = TranslateText("sid_enemy", "sid_enemy");
        else
        {
            MRVDAMAGERESULT result;
            // When CalcDamage reports false the line stays empty and is left out, so the unset
            // result is not shown.
            if (unit->CalcDamage(-1, result, active, false, nullptr, false))
            {
                TEXT_PARAMS params;
                params.AddInt("dmg", result.damage);
                params.AddInt("miss", result.fleeChance);
                params.AddInt("crit", result.critChance);
                line = Expand("str_AI_attack", params);
            }
        }
        if (!line.IsEmpty())
            addLine(line.GetText());
    }
    // The old mark is taken off before markedPanel is overwritten. The index comes from an earlier
    // call, so it is checked against the present number of panels first.
    if (markedPanel >= 0 && markedPanel < int32_t(panels.GetCount()) &&
        !panels[uint32_t(markedPanel)].window.IsNull())
        g_gui->SendMessage(&panels[uint32_t(markedPanel)].window, kMarkPanel, 0, 0);
    markedPanel = FindPanel(unitId);
    if (markedPanel >= 0 && !panels[uint32_t(markedPanel)].window.IsNull())
        g_gui->SendMessage(&panels[uint32_t(markedPanel)].window, kMarkPanel, 1, 0);
    if (!frame.IsNull())
    {
        RECT placed{0, 0, 0, 0};
        g_gui->GetWindowRect(&frame, &placed);
        placed.bottom = placed.top + kPreviewLineHeight + std::max(y, kMinLinesBottom);
        g_gui->SetWindowRect(&frame, &placed, 1);
    }
    previewUnit = unit ? unitId : ZPUID();
    previewActive = active ? active->id : ZPUID();
}

// A selected preview stays until previewSelected is dropped. Otherwise the mark is taken off all
// living panel windows, not just the one at markedPanel, so a stale index leaves no panel marked.
void GMMRV_ARENA_INTERFACE::ClearPreview()
{
    if (previewSelected)
        return;
    if (g_gui)
        for (const ArenaUnitPanel& panel : panels)
            if (!panel.window.IsNull() && g_gui->IsWindow(&panel.window))
                g_gui->SendMessage(&panel.window, kMarkPanel, 0, 0);
    markedPanel = -1;
    unitUnderCursor = ZPUID();
    previewUnit = ZPUID();
    DestroyWindows(previewLines);
}
