// The map-object profile database.
#include "game/units/gmMRVMapObjectDatabase.h"

#include "files/zp_modifications.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVResources.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_parser.h"

namespace {

struct MapObjectKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr MapObjectKeyword kMapObjectKeywords[] = {
    {50, "id", "MAPOBJECT_ID"},
    {51, "name", "OBJECT_NAME"},
    {52, "nameid", "OBJECT_NAME_ID"},
    {53, "scene", "OBJECT_SCENE"},
    {54, "desc", "DESCRIPTION"},
    {56, "descid", "DESCRIPTION_ID"},
    {57, "desc_inactid", "DESCRIPTION_INACTIVE_ID"},
    {62, "icon", "OBJECT_ICON"},
    {63, "script", "SCRIPT"},
    {64, "sound", "OBJECT_SOUND"},
    {65, "sound_interract", "OBJECT_INTERACTSOUND"},
    {66, "default_nation", "DEF_NATION"},
    {67, "item", "ITEM_FLAG"},
    {68, "slots", "ITEM_SLOTS"},
    {69, "item_icon", "ITEM_ICON"},
    {70, "interact_type", "INTERACT_TYPE"},
    {71, "action_class", "ACTION_CLASS"},
    {72, "action_class_script", "ACTION_CLASS_SCRIPT"},
    {73, "item_id", "ITEM_ID"},
    {74, "item_num", "ITEM_NUM"},
    {75, "landguardian", "MAP_LANDGUARDIAN"},
    {79, "arena", "ARENA"},
    {58, "msg", "OBJECT_MSG"},
    {59, "msgid", "OBJECT_MSG_ID"},
    {60, "msg_inactive", "OBJECT_MSG_INACTIVE"},
    {61, "msg_inactiveid", "OBJECT_MSG_INACTIVE_ID"},
    {76, "default_unit", "DEFAULT_UNIT"},
    {77, "game_effect", "GAME_EFFECT"},
    {78, "effectid", "GAME_EFFECT_ID"},
    {78, "effectdescid", "GAME_EFFECT_ID"},
    {80, "random", "RANDOM"},
    {81, "fx_start", "FXSTART"},
    {82, "once", "ONCE"},
    {83, "respawn", "RESPAWN"},
    {84, "quest", "ISQUEST"},
    {85, "heap_resource", "HEAPRESOURCE"},
    {86, "msg_popup", "MSG_POPUP"},
    {87, "ambient_sound", "OBJECT_AMBIENTSOUND"},
    {88, "allside", "ALLSIDE"},
};

// The text between "{" (just read) and its matching "}", nested braces
// counted; the parser stands after the "}" (or at the end).
CString ReadBlockText(ZP_PARSER& parser)
{
    const char* start = parser.GetPosition();
    const char* end = nullptr;
    int32_t depth = 1;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        if (token == BLOCK_IN)
            ++depth;
        else if (token == BLOCK_OUT && --depth == 0)
        {
            end = parser.GetPosition() - 1;
            break;
        }
    }
    // A block that the text ends inside runs to the end.
    if (!end)
        end = parser.GetTextEnd();
    CString text;
    text.Append(TextSlice{start, uint32_t(end > start ? end - start : 0)});
    return text;
}

} // namespace

gmMRVMapObjectDatabase::~gmMRVMapObjectDatabase() { Clear(); }

gmMRVMapObjectDatabase& gmMRVMapObjectDatabase::Get()
{
    static gmMRVMapObjectDatabase database;
    return database;
}

void gmMRVMapObjectDatabase::RegisterKeywords(ZP_PARSER& parser)
{
    for (const MapObjectKeyword& k : kMapObjectKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

void gmMRVMapObjectDatabase::ReadStatements(ZP_PARSER& parser)
{
    auto* p = new MRVMAPOBJECTPROFILE;
    // Localised keywords read their word only while the texts exist.
    auto text = [&parser](CString& field) {
        if (HasProfileTexts())
            field = ProfileText(parser.GetString());
    };
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        switch (token)
        {
        case SRC_FILE_NAME: SkipProfileFileMarker(parser); break;
        case 50: p->id = parser.GetString(); break;
        case 51: p->name = parser.GetString(); break;
        case 52: text(p->name); break;
        case 53: p->scene = parser.GetString(); break;
        case 54: p->desc = parser.GetString(); break;
        case 56: text(p->desc); break;
        case 57: text(p->desc_inactive); break;
        case 62: p->icon = parser.GetString(); break;
        case 63: p->script = parser.GetString(); break;
        case 64: p->sound = parser.GetString(); break;
        case 65: p->sound_interract = parser.GetString(); break;
        case 66: p->default_nation = parser.GetString(); break;
        case 67: p->item = true; break;
        case 68:
            p->slots[0] = parser.GetInt();
            parser.GetToken();
            p->slots[1] = parser.GetInt();
            break;
        case 69: p->item_icon = parser.GetString(); break;
        case 70: p->interact_type.Add(CString(parser.GetString())); break;
        case 71:
            p->action_class = parser.GetString();
            if (parser.GetToken() == BLOCK_IN)
                p->action_class_desc = ReadBlockText(parser);
            else
                parser.UngetToken();
            break;
        case 72: p->action_class_script = parser.GetString(); break;
        case 73: p->item_id = parser.GetString(); break;
        case 74: p->item_num = parser.GetInt(); break;
        case 75: p->landguardian = true; break;
        case 79: p->arena = parser.GetString(); break;
        case 58: p->msg = parser.GetString(); break;
        case 59: text(p->msg); break;
        case 60: p->msg_inactive = parser.GetString(); break;
        case 61: text(p->msg_inactive); break;
        case 76: p->default_unit = parser.GetString(); break;
        case 77:
        {
            CString name = parser.GetString();
            if (!m_effects)
                break;
            p->game_effect = m_effects->FindProfile(name.GetText());
            if (!p->game_effect)
                parser.Warning("unknown game effect : '%s'", name.GetText());
            break;
        }
        case 78: text(p->effect_desc); break;
        case 80: p->random = parser.GetString(); break;
        case 81: p->fx_start = parser.GetString(); break;
        case 82: p->once = true; break;
        case 83: p->respawn = parser.GetInt(); break;
        case 84: p->quest = true; break;
        case 85:
            p->heap_resource = GetResourceIdByName(parser.GetString());
            p->heap_amount = parser.GetInt();
            break;
        case 86: text(p->msg_popup); break;
        case 87:
            if (HasProfileTexts())
                p->ambient_sound = parser.GetString();
            break;
        case 88:
            parser.GetString();
            p->allside = true;
            break;
        default: break;
        }
    }
    m_profiles.Add(p);
}

bool gmMRVMapObjectDatabase::ReadProfiles(const char* fileName, gmMRVMapObjectDatabase& database, ZP_PARSER& parser)
{
    if (!fileName)
    {
        LogError("invalid map object configuration file name: null");
        return false;
    }
    CDynamicArray<unsigned char> bytes;
    CString reported;
    ResourceReadResult result = GetResourceReader()->ReadWholeResource(fileName, bytes, reported);
    if (result == ResourceReadResult::NotFound)
    {
        LogError("map object configuration file not found: %s", fileName);
        return false;
    }
    if (result != ResourceReadResult::Ok)
        return false;
    bytes.Add(0);
    parser.SetText(reinterpret_cast<const char*>(&bytes[0]), int32_t(bytes.GetCount() - 1), CString(fileName));
    parser.SetLineMode(true);
    database.ReadStatements(parser);
    parser.SetText(nullptr, 0);
    return true;
}

void gmMRVMapObjectDatabase::Load(const char* folder, gmMRVMapObjectDatabase& database)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "mobj", files, false);
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    for (const CString& file : files)
        ReadProfiles(file.GetText(), database, parser);
    database.m_loaded = true;
}

const MRVMAPOBJECTPROFILE* gmMRVMapObjectDatabase::Find(const char* id) const
{
    if (!id || !*id)
        return nullptr;
    for (const MRVMAPOBJECTPROFILE* profile : m_profiles)
        if (SameProfileId(profile->id.GetText(), id))
            return profile;
    return nullptr;
}

void gmMRVMapObjectDatabase::Clear()
{
    for (MRVMAPOBJECTPROFILE* profile : m_profiles)
        delete profile;
    m_profiles.RemoveAll();
    m_loaded = false;
}
