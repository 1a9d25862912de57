// The effect icon: adopting and freeing references, their icons and names,
// the information screens and the faded draw.

#include "gui/game/zp_wndkveffect.h"

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_game.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_widget_game.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"

#include <algorithm>
#include <new>

namespace {

// Shows one icon taken from an effect, a skill or an item and opens the matching screen on a right
// click. The id of an IconReference arrives in message 46000; WindowProc looks it up and
// SetReference adopts the record, loads its texture and frees the record held before. EffectOf,
// ItemOf and SkillOf test the record's kind before its target or skill is used, and the icon, name
// and information paths all go through them. Draw uses the loaded texture and the record's dim
// value, and the destructor gives up both.
ZPWND* CreateEffectIcon()
{
    return new ZPWNDKVEFFECT;
}
const WindowClassRegistrar s_effectIconRegistrar("zpwndkveffect", CreateEffectIcon);

const float kWholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// The kind is tested before the cast, because target may name an effect or an item and the pointer
// alone does not tell which. Null comes back for a null record or another kind, and callers rely
// on that to try the next kind.
const MRVEFFECTOBJECT* EffectOf(const IconReference* r)
{
    return r && r->kind == 0 ? static_cast<const MRVEFFECTOBJECT*>(r->target.GetObject()) : nullptr;
}

const MRVITEM* ItemOf(const IconReference* r)
{
    return r && r->kind == 2 ? static_cast<const MRVITEM*>(r->target.GetObject()) : nullptr;
}

const MRVSKILL* SkillOf(const IconReference* r)
{
    return r && r->kind == 1 ? r->skill : nullptr;
}

} // namespace

IconReference* IconReference::Create(int32_t kind, const ZPUID& target, const MRVSKILL* skill, const ZPUID& owner,
                                     uint32_t dim)
{
    // The record lives in engine heap memory, so it has to end in Free, which returns it with
    // MemFree; a plain delete would not match.
    IconReference* r = new (MemAlloc(sizeof(IconReference))) IconReference;
    r->kind = kind;
    r->target = target;
    r->skill = skill;
    r->owner = owner;
    r->dim = dim;
    // Registration yields the id that message 46000 later carries to hand this record to a widget.
    if (g_objectRegistry)
        r->id = g_objectRegistry->Add(r, kIdKind);
    return r;
}

void IconReference::Free(IconReference* record)
{
    if (!record)
        return;
    // The id leaves the table before the memory goes, so a later lookup cannot reach a freed
    // record.
    if (g_objectRegistry)
        g_objectRegistry->Remove(record->id);
    MemFree(record);
}

CString GetReferenceIcon(const IconReference* record)
{
    if (const MRVEFFECTOBJECT* e = EffectOf(record))
        return e->profile ? e->profile->icon : CString();
    if (const MRVSKILL* s = SkillOf(record))
        return s->icon;
    if (const MRVITEM* item = ItemOf(record))
        return item->icon;
    return CString();
}

CString DescribeReference(const IconReference* record)
{
    if (const MRVEFFECTOBJECT* e = EffectOf(record))
        return e->profile ? e->profile->name : CString();
    if (const MRVSKILL* s = SkillOf(record))
        return s->name;
    if (const MRVITEM* item = ItemOf(record))
        return item->name;
    return CString();
}

ZPWNDKVEFFECT::ZPWNDKVEFFECT()
{
    if (g_graphics)
        iconTechnique = g_graphics->FindTechnique("mrv_icon_clamp");
}

ZPWNDKVEFFECT::~ZPWNDKVEFFECT()
{
    IconReference::Free(reference);
    reference = nullptr;
    if (icon)
        icon->Release();
    icon = nullptr;
}

void ZPWNDKVEFFECT::SetReference(IconReference* record)
{
    // Handing in the held record again must do nothing: the steps below would free it and then
    // keep the dangling pointer.
    if (record == reference)
        return;
    IconReference::Free(reference);
    reference = nullptr;
    if (icon)
        icon->Release();
    icon = nullptr;
    SetTooltip("");
    if (!record)
        return;
    const CString file = GetReferenceIcon(record);
    if (g_graphics)
        icon = g_graphics->LoadTexture(file.GetText(), nullptr, false, false);
    reference = record;
}

void ZPWNDKVEFFECT::ShowReferenceInfo()
{
    WidgetGame* game = GetWidgetGame();
    if (!game || !reference)
        return;
    UnitGame& screens = game->Game();
    // An answer of 0 ends the click here, before a screen is opened.
    if (screens.Tell(UnitInfoIsSticky{}) == 0)
        return;
    if (const MRVITEM* item = ItemOf(reference))
    {
        game->ShowItemInfo(item->uid, ZPUID(), 0);
        return;
    }
    if (const MRVSKILL* skill = SkillOf(reference))
    {
        game->ShowInterface("SkillInfo", 0);
        screens.Tell(SkillInfoShow{skill, reference->owner});
        return;
    }
    if (const MRVEFFECTOBJECT* effect = EffectOf(reference))
    {
        game->ShowInterface("BuffInfo", 0);
        screens.Tell(BuffInfoShowTimed{effect->profile, uint32_t(effect->remaining), effect->caster});
    }
}

intptr_t ZPWNDKVEFFECT::Draw(intptr_t wparam, intptr_t lparam)
{
    const intptr_t result = ZPWNDSTD::WindowProc(WNDMSG_DRAW, wparam, lparam);
    g_graphics->ClipRectPush(customDrawRectOn ? customDrawRect : windowRect);
    if (icon)
    {
        const uint32_t dim = reference ? reference->dim : 0;
        // A dim of 51 fades by 0.2, and 255 or more by 1. The setting outlasts this icon's draw,
        // so it is switched off again below.
        if (dim)
            g_graphics->SetGrayscale(true, std::min(float(dim) / 255.0f, 1.0f));
        iconTechnique = g_graphics->BeginTechnique(nullptr, iconTechnique);
        g_graphics->SetTexture(icon, 0);
        g_graphics->DrawTexturedRect(clientRect, backColour, kWholeUV);
        g_graphics->EndTechnique(nullptr, iconTechnique);
        if (dim)
            g_graphics->SetGrayscale(false, 1.0f);
    }
    g_graphics->ClipRectPop();
    return result;
}

intptr_t ZPWNDKVEFFECT::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        // Draw uses g_graphics without a check of its own and counts on this test.
        if (!shown || !g_graphics)
            return 0;
        return Draw(wparam, lparam);
    case 7:
        return 0;
    case WNDMSG_RBUTTONDOWN:
        if (reference)
            ShowReferenceInfo();
        break;
    case 46000:
    {
        const ZPUID* id = reinterpret_cast<const ZPUID*>(wparam);
        // Another object's id is no record: dropped like a stale one.
        void* object = id && id->kind == IconReference::kIdKind ? id->GetObject() : nullptr;
        // A rejected or stale id gives null here, which makes the widget free its current record
        // and show no icon.
        SetReference(static_cast<IconReference*>(object));
        break;
    }
    default:
        break;
    }
    return ZPWNDSTD::WindowProc(message, wparam, lparam);
}
