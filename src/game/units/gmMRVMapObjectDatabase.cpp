// The map-object profile database.
#include "game/units/gmMRVMapObjectDatabase.h"

#include "files/zp_modifications.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVResources.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

namespace {

// The text between "{" (just read) and its matching "}", nested braces
// counted; the parser stands after the "}" (or at the end).
CString ReadBlockText(ZP_PARSER& parser)
{
    // The caller has just consumed the "{", so the parser's position is the first character of the
    // block's content.
    const char* start = parser.GetPosition();
    const char* end = nullptr;
    // The brace already read counts as depth 1. In "{ a { b } c }" the depth then goes 2, 1, 0,
    // and the last "}" ends the block.
    int32_t depth = 1;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        if (token == BLOCK_IN)
            ++depth;
        else if (token == BLOCK_OUT && --depth == 0)
        {
            // The parser already stands after the closing brace, so one step back keeps that brace
            // out of the text.
            end = parser.GetPosition() - 1;
            break;
        }
    }
    // A block that the text ends inside runs to the end.
    if (!end)
        end = parser.GetTextEnd();
    CString text;
    // The length is unsigned, so an end at or before the start must give 0 instead of wrapping to
    // a huge count.
    text.Append(TextSlice{start, uint32_t(end > start ? end - start : 0)});
    return text;
}

using MapObjectRows = KeywordRows<MRVMAPOBJECTPROFILE, gmMRVMapObjectDatabase>;
using MO = MRVMAPOBJECTPROFILE;

// A localised keyword reads its word only while the texts exist.
void ReadObjectText(ZP_PARSER& parser, CString& field)
{
    // Without the texts the field keeps its value and the word stays unread, so ReadStatements
    // meets it as its next token.
    if (HasProfileTexts())
        field = ProfileText(parser.GetString());
}

// Takes two integers with one token of any kind between them, so "2,3" stores 2 in slots[0] and 3
// in slots[1].
void ReadSlots(ZP_PARSER& parser, MO& p)
{
    p.slots[0] = parser.GetInt();
    parser.GetToken();
    p.slots[1] = parser.GetInt();
}

// Repeating the keyword adds another entry, while the plain fields keep the last value read.
void ReadInteractType(ZP_PARSER& parser, MO& p) { p.interact_type.Add(CString(parser.GetString())); }

// The class name may be followed by a block, whose raw text is kept unparsed in action_class_desc.
// Any other token is pushed back, because it starts the next statement and would otherwise be
// lost.
void ReadActionClass(ZP_PARSER& parser, MO& p)
{
    p.action_class = parser.GetString();
    if (parser.GetToken() == BLOCK_IN)
        p.action_class_desc = ReadBlockText(parser);
    else
        parser.UngetToken();
}

// Resolves the name to a pointer while reading, so SetEffects has to come before Load or
// game_effect stays null. An unknown name also leaves null, with a warning. The profile does not
// delete the effect.
void ReadObjectEffect(ZP_PARSER& parser, MO& p, gmMRVMapObjectDatabase& db)
{
    // The name is read before the manager is checked, so the parser moves past the operand even
    // when there is nothing to look it up in.
    CString name = parser.GetString();
    if (!db.GetEffects())
        return;
    p.game_effect = db.GetEffects()->FindProfile(name.GetText());
    if (!p.game_effect)
        parser.Warning("unknown game effect : '%s'", name.GetText());
}

// The operands come in a fixed order, the resource's name and then its amount.
void ReadHeapResource(ZP_PARSER& parser, MO& p)
{
    p.heap_resource = GetResourceIdByName(parser.GetString());
    p.heap_amount = parser.GetInt();
}

// Depends on the texts as ReadObjectText does, but stores the word as written, without a
// ProfileText lookup.
void ReadAmbientSound(ZP_PARSER& parser, MO& p)
{
    if (HasProfileTexts())
        p.ambient_sound = parser.GetString();
}

// The presence of the keyword sets the flag. Its operand is consumed so that it is not taken for a
// statement, and its value is ignored.
void ReadAllSide(ZP_PARSER& parser, MO& p)
{
    parser.GetString();
    p.allside = true;
}

// The keywords in the order they are registered.
constexpr MapObjectRows::Row kMapObjectRows[] = {
    MapObjectRows::Text<&MO::id>(50, "id", "MAPOBJECT_ID"),
    MapObjectRows::Text<&MO::name>(51, "name", "OBJECT_NAME"),
    MapObjectRows::TextId<&MO::name, ReadObjectText>(52, "nameid", "OBJECT_NAME_ID"),
    MapObjectRows::Text<&MO::scene>(53, "scene", "OBJECT_SCENE"),
    MapObjectRows::Text<&MO::desc>(54, "desc", "DESCRIPTION"),
    MapObjectRows::TextId<&MO::desc, ReadObjectText>(56, "descid", "DESCRIPTION_ID"),
    MapObjectRows::TextId<&MO::desc_inactive, ReadObjectText>(57, "desc_inactid", "DESCRIPTION_INACTIVE_ID"),
    MapObjectRows::Text<&MO::icon>(62, "icon", "OBJECT_ICON"),
    MapObjectRows::Text<&MO::script>(63, "script", "SCRIPT"),
    MapObjectRows::Text<&MO::sound>(64, "sound", "OBJECT_SOUND"),
    MapObjectRows::Text<&MO::sound_interract>(65, "sound_interract", "OBJECT_INTERACTSOUND"),
    MapObjectRows::Text<&MO::default_nation>(66, "default_nation", "DEF_NATION"),
    MapObjectRows::Flag<&MO::item>(67, "item", "ITEM_FLAG"),
    MapObjectRows::Call<ReadSlots>(68, "slots", "ITEM_SLOTS"),
    MapObjectRows::Text<&MO::item_icon>(69, "item_icon", "ITEM_ICON"),
    MapObjectRows::Call<ReadInteractType>(70, "interact_type", "INTERACT_TYPE"),
    MapObjectRows::Call<ReadActionClass>(71, "action_class", "ACTION_CLASS"),
    MapObjectRows::Text<&MO::action_class_script>(72, "action_class_script", "ACTION_CLASS_SCRIPT"),
    MapObjectRows::Text<&MO::item_id>(73, "item_id", "ITEM_ID"),
    MapObjectRows::Int<&MO::item_num>(74, "item_num", "ITEM_NUM"),
    MapObjectRows::Flag<&MO::landguardian>(75, "landguardian", "MAP_LANDGUARDIAN"),
    MapObjectRows::Text<&MO::arena>(79, "arena", "ARENA"),
    MapObjectRows::Text<&MO::msg>(58, "msg", "OBJECT_MSG"),
    MapObjectRows::TextId<&MO::msg, ReadObjectText>(59, "msgid", "OBJECT_MSG_ID"),
    MapObjectRows::Text<&MO::msg_inactive>(60, "msg_inactive", "OBJECT_MSG_INACTIVE"),
    MapObjectRows::TextId<&MO::msg_inactive, ReadObjectText>(61, "msg_inactiveid", "OBJECT_MSG_INACTIVE_ID"),
    MapObjectRows::Text<&MO::default_unit>(76, "default_unit", "DEFAULT_UNIT"),
    MapObjectRows::Call<ReadObjectEffect>(77, "game_effect", "GAME_EFFECT"),
    MapObjectRows::TextId<&MO::effect_desc, ReadObjectText>(78, "effectid", "GAME_EFFECT_ID"),
    MapObjectRows::Alias(78, "effectdescid", "GAME_EFFECT_ID"),
    MapObjectRows::Text<&MO::random>(80, "random", "RANDOM"),
    MapObjectRows::Text<&MO::fx_start>(81, "fx_start", "FXSTART"),
    MapObjectRows::Flag<&MO::once>(82, "once", "ONCE"),
    MapObjectRows::Int<&MO::respawn>(83, "respawn", "RESPAWN"),
    MapObjectRows::Flag<&MO::quest>(84, "quest", "ISQUEST"),
    MapObjectRows::Call<ReadHeapResource>(85, "heap_resource", "HEAPRESOURCE"),
    MapObjectRows::TextId<&MO::msg_popup, ReadObjectText>(86, "msg_popup", "MSG_POPUP"),
    MapObjectRows::Call<ReadAmbientSound>(87, "ambient_sound", "OBJECT_AMBIENTSOUND"),
    MapObjectRows::Call<ReadAllSide>(88, "allside", "ALLSIDE"),
};

// The table is built on the first call and shared by registration and reading, so the ids given to
// the parser are the same ones that Read looks up.
const KeywordTable<MO, gmMRVMapObjectDatabase>& MapObjectKeywords()
{
    static const KeywordTable<MO, gmMRVMapObjectDatabase> table(kMapObjectRows);
    return table;
}

} // namespace

std::vector<KeywordWord> GetMapObjectKeywords() { return MapObjectKeywords().GetWords(); }

gmMRVMapObjectDatabase::~gmMRVMapObjectDatabase() { Clear(); }

gmMRVMapObjectDatabase& gmMRVMapObjectDatabase::Get()
{
    static gmMRVMapObjectDatabase database;
    return database;
}

void gmMRVMapObjectDatabase::RegisterKeywords(ZP_PARSER& parser)
{
    MapObjectKeywords().Register(parser);
}

// A whole text makes one profile, with no separator between profiles, so a second "id" in the same
// text replaces the first.
void gmMRVMapObjectDatabase::ReadStatements(ZP_PARSER& parser)
{
    auto* p = new MRVMAPOBJECTPROFILE;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        // File markers are not in the keyword table and have to be handled before the token
        // reaches it.
        if (token == SRC_FILE_NAME)
            SkipProfileFileMarker(parser);
        else
            MapObjectKeywords().Read(parser, *p, token, *this);
    }
    // The database owns the profile from here on, and Clear deletes it.
    m_profiles.Add(p);
}

// A null name and a missing file are logged here, while other read failures just return false. The
// parser must already have its keywords, which Load registers once for all files.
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
    // The added zero terminates the text and makes bytes[0] valid for an empty file. A file of 120
    // bytes becomes 121, and the length passed on is 120 again.
    bytes.Add(0);
    parser.SetText(reinterpret_cast<const char*>(&bytes[0]), int32_t(bytes.GetCount() - 1), CString(fileName));
    parser.SetLineMode(true);
    database.ReadStatements(parser);
    // The parser outlives the local buffer, so its text is detached before the buffer is freed.
    parser.SetText(nullptr, 0);
    return true;
}

// Profiles are appended to those already held, so loading again without Clear adds them a second
// time. A file that fails to read does not stop the rest, and the loaded flag is set even when no
// file was found.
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

// Searches in load order, so the first of two profiles with the same id wins. The pointer stays
// valid until Clear.
const MRVMAPOBJECTPROFILE* gmMRVMapObjectDatabase::Find(const char* id) const
{
    if (!id || !*id)
        return nullptr;
    for (const MRVMAPOBJECTPROFILE* profile : m_profiles)
        if (SameProfileId(profile->id.GetText(), id))
            return profile;
    return nullptr;
}

// Invalidates the pointers handed out by Find and GetProfile. The effect manager stays set, so a
// later Load can still resolve effects.
void gmMRVMapObjectDatabase::Clear()
{
    for (MRVMAPOBJECTPROFILE* profile : m_profiles)
        delete profile;
    m_profiles.RemoveAll();
    m_loaded = false;
}
