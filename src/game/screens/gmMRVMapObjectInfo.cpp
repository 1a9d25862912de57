// The map-object tooltip screen ("MapObjectInfo").

#include "game/screens/gmMRVMapObjectInfo.h"

#include "game/core/gmMRVCore.h"
#include "game/core/view/gmMRVOwnerIcon.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kMapObjectInfoLayout = "system\\MRVInfo.rs";
constexpr int32_t kMapObjectPanel = 90300;
constexpr int32_t kMapObjectTitle = 90309;
constexpr int32_t kMapObjectStateLine = 90317;
constexpr int32_t kMapObjectRightButtonKey = 2;
constexpr int32_t kMapObjectInfoOpenSound = 28;
constexpr uint32_t kMapObjectFitMessage = 9011;
constexpr const char* kMapStateIcons[3] = {"resource_icon_map_inactive", "resource_icon_map_active",
                                           "resource_icon_map_willbeactive"};

GMMRV_MAP_OBJECT_INFO_INTERFACE s_mapObjectInfoScreen;
GMMRV_SCREEN_REGISTRATION s_mapObjectInfoScreenName(s_mapObjectInfoScreen, "MapObjectInfo");

CString MapObjectTemplate(const char* templateId, TEXT_PARAM* params)
{
    CString out;
    ExpandTextTemplate(out, CString(TranslateText(templateId, "")), params);
    return out;
}

bool HasTranslation(const CString& id)
{
    return !id.IsEmpty() && g_translate && g_translate->HasText(id.GetText());
}

} // namespace

CString FormatResourceDescription(const char* format, int32_t amount)
{
    std::string out;
    bool used = false;
    for (const char* p = format ? format : ""; *p; ++p)
    {
        if (*p != '%')
        {
            out += *p;
            continue;
        }
        if (p[1] == '%')
        {
            out += '%';
            ++p;
            continue;
        }
        // A conversion: flags and width, then its letter.
        const char* q = p + 1;
        while (*q && std::string("-+ 0#").find(*q) != std::string::npos)
            ++q;
        int32_t width = 0;
        while (*q >= '0' && *q <= '9' && width < 100)
            width = width * 10 + (*q++ - '0');
        if (!used && (*q == 'd' || *q == 'i') && width < 100)
        {
            std::string spec(p, size_t(q - p));
            spec += 'd';
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, spec.c_str(), int(amount));
            out += buffer;
            used = true;
            p = q;
            continue;
        }
        out += *p;
    }
    return CString(out.c_str());
}

bool BuildMapObjectInfoTexts(GMMRVActionClass* object, const char* sideName, MapObjectInfoTexts& out)
{
    out = MapObjectInfoTexts();
    if (!object || !object->profile || object->GetKind() == MRV_ACTION_KIND_RESP)
        return false;
    const MRVMAPOBJECTPROFILE& profile = *object->profile;
    const char* side = sideName ? sideName : "";
    const int32_t kind = object->GetKind();
    const int32_t state = object->GetUseState(side);
    const MRVEFFECT* effect = profile.game_effect;

    out.title = object->caption;
    if (out.title.IsEmpty())
        if (const auto* town = dynamic_cast<const MRVTOWN*>(object))
            out.title = town->name;
    if (out.title.IsEmpty())
        out.title = TranslateText(profile.name.GetText(), "");

    if (kind == MRV_ACTION_KIND_RESOURCE || kind == MRV_ACTION_KIND_TOWN || kind == MRV_ACTION_KIND_MAGICZONE)
    {
        // An object that nobody owns is the neutral side's.
        TEXT_PARAM_STRING owner("owner",
                                GetOwnerIconName(object->owner.IsEmpty() ? "neutral" : object->owner.GetText()));
        out.owner = MapObjectTemplate("str_mobj_owner", &owner);
    }

    if (kind == MRV_ACTION_KIND_RESOURCE)
    {
        if (!profile.desc.IsEmpty())
            out.description = FormatResourceDescription(TranslateText(profile.desc.GetText(), ""),
                                                        object->GetResourceIncome());
    }
    else if (HasTranslation(profile.desc))
        out.description = TranslateText(profile.desc.GetText(), "");
    else if (effect)
    {
        MRVEFFECT_DESC_PARAM params(effect, nullptr);
        ExpandTextTemplate(out.description, effect->descText, &params);
    }

    const bool hasState = (kind == MRV_ACTION_KIND_OBJECT && effect) || kind == MRV_ACTION_KIND_RESOURCE ||
                          kind == MRV_ACTION_KIND_DUNGEON || kind == MRV_ACTION_KIND_MAGICZONE;
    if (hasState)
    {
        if (state == MAP_OBJECT_USABLE || kind == MRV_ACTION_KIND_RESOURCE)
        {
            out.state = TranslateText("str_active", "");
            out.stateIcon = 1;
        }
        else if (state == MAP_OBJECT_NEVER_AGAIN)
        {
            out.state = TranslateText("str_inactive", "");
            out.stateIcon = 0;
        }
        else
        {
            char id[32];
            std::snprintf(id, sizeof id, "strDuration%d", int(object->GetRestoreTurnsLeft(side)));
            TEXT_PARAM_STRING duration("duration", CString(TranslateText(id, "")));
            out.state = MapObjectTemplate("str_beactive", &duration);
            out.stateIcon = 2;
        }
    }

    if (effect && effect->durationValue != 0)
    {
        MRVEFFECT_DESC_PARAM params(effect, nullptr);
        out.duration = MapObjectTemplate("str_mobj_duration", &params);
    }

    out.extra = object->GetDescriptionText(side);
    if ((!out.description.IsEmpty() || !out.owner.IsEmpty()) && (!out.extra.IsEmpty() || !out.state.IsEmpty()))
        out.separator = "1";
    return true;
}

bool GMMRV_MAP_OBJECT_INFO_INTERFACE::LoadPanel()
{
    DestroyWindows(windows);
    filled = false;
    if (!g_gui || !g_gui->LoadLayout(&windows, kMapObjectInfoLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    ZPUID state;
    g_gui->FindById(&state, &windows, kMapObjectStateLine);
    if (!state.IsNull())
        g_gui->SendMessage(&state, kMapObjectFitMessage, 1, 0);
    return true;
}

bool GMMRV_MAP_OBJECT_INFO_INTERFACE::Open()
{
    if (isOpen)
        return false;
    if (!LoadPanel())
        return false;
    if (rightButtonAction < 0 && g_input)
    {
        rightButtonAction = g_input->FindOrAddAction("dwMouseRight", nullptr, false);
        g_input->BindKey(rightButtonAction, kMapObjectRightButtonKey);
    }
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(kMapObjectInfoOpenSound, 1.0f);
    isOpen = true;
    // The tooltip keeps its own open flag: the core does not stack it.
    return false;
}

void GMMRV_MAP_OBJECT_INFO_INTERFACE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    isOpen = false;
    filled = false;
    ClearInfoLines(GetName().GetText());
}

void GMMRV_MAP_OBJECT_INFO_INTERFACE::Update()
{
    if (isOpen && (!g_input || rightButtonAction < 0 || g_input->GetState(rightButtonAction).state == INPUT_STATE_UP))
        Close();
}

int32_t GMMRV_MAP_OBJECT_INFO_INTERFACE::OnMessage(MESSAGE& message)
{
    MapObjectInfoShow shown;
    ReadNotice(message, shown);
    Fill(shown.object);
    return 0;
}

bool GMMRV_MAP_OBJECT_INFO_INTERFACE::Fill(GMMRVActionClass* object)
{
    MapObjectInfoTexts texts;
    const MRV_PLAYSIDE* side = GMMRVCORE::Get() ? GMMRVCORE::Get()->GetActivePlayside() : nullptr;
    if (!BuildMapObjectInfoTexts(object, side ? side->raceName.GetText() : "", texts))
    {
        // Nothing to tell: no panel is left showing another object.
        Close();
        return false;
    }
    // The lines are laid out from their designed places: a panel filled
    // before is loaded afresh.
    if (isOpen && filled && !LoadPanel())
        return false;
    if (!g_gui || windows.GetCount() == 0)
        return true;
    filled = true;

    ZPUID title;
    g_gui->FindById(&title, &windows, kMapObjectTitle);
    if (!title.IsNull())
        g_gui->SetText(&title, texts.title.GetText());

    InfoLine info[6];
    const int32_t ids[6][3] = {{90310, 80310, 0},     {90311, 80311, 0},     {90317, 90317, 90315},
                               {90314, 80314, 0},     {90313, 90313, 0},     {90318, 90319, 0}};
    const CString* values[6] = {&texts.owner, &texts.description, &texts.state,
                                &texts.extra, &texts.separator,   &texts.duration};
    for (int32_t i = 0; i < 6; ++i)
    {
        info[i].captionId = ids[i][0];
        info[i].textId = ids[i][1];
        info[i].stateId = ids[i][2];
        info[i].text = *values[i];
    }
    info[2].value = texts.stateIcon;
    const int32_t change = LayoutInfoLines(windows, info, 6);
    RecordInfoLines(GetName().GetText(), info, 6);
    AlignRightEdge(windows, kMapObjectStateLine, kMapObjectPanel);
    PlaceInfoPanel(windows, change);
    return true;
}

void GMMRV_MAP_OBJECT_INFO_INTERFACE::BuildContent()
{
    if (!g_gui)
        return;
    CDynamicArray<ZPUID> loaded;
    if (g_gui->LoadLayout(&loaded, kMapObjectInfoLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        CDynamicArray<CString> icons;
        for (const char* key : kMapStateIcons)
            if (const char* name = GetResourceString(key); name && *name)
                icons.Add(CString(name));
        PreloadTextures(loaded, icons);
    }
    DestroyWindows(loaded);
}
