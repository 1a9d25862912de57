// The ship profile database.
#include "game/units/gmMRVShipDatabase.h"

#include "Headers/zp_igobject.h"
#include "files/zp_modifications.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_heap.h"
#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <vector>

namespace {

// Turns ship profile files into records and picks one of them for a unit that has to be shown as a
// ship. Load finds the files and passes one keyword-equipped parser to ReadShipProfile, which
// hands each loaded text to ReadStatements; that appends one record per file. Ships are referred
// to by their index in that array: GetShipIndexForUnit yields an index, and LoadShipScene turns it
// into a scene group. Load appends without clearing, so a second call adds to the records already
// held.
constexpr const char* kShipFolder = "resources\\profiles\\ships\\";
constexpr uint32_t SHIP_HIDDEN_FLAG = 0x1000000;

struct ShipKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// The ids are repeated as bare case labels in ReadStatements, so a row changed here must be
// changed there too.
constexpr ShipKeyword kShipKeywords[] = {
    {50, "id", "SHIP_ID"},         {51, "scene", "SHIP_SCENE"},   {52, "race", "SHIP_RACE"},
    {53, "morph_fx", "SHIP_MORPH_FX"}, {54, "offset", "SHIP_OFFSET"}, {55, "Waterbeast", "SHIP_WATERBEAST"},
};

} // namespace

void gmMRVShipDatabase::RegisterKeywords(ZP_PARSER& parser)
{
    for (const ShipKeyword& k : kShipKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

void gmMRVShipDatabase::ReadStatements(ZP_PARSER& parser)
{
    // The record is added before any statement is read, so a file that loads but holds no
    // statements still leaves a blank ship.
    m_ships.Add(MRVSHIP());
    uint32_t index = m_ships.GetCount() - 1;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        MRVSHIP& ship = m_ships[index];
        switch (token)
        {
        case SRC_FILE_NAME: SkipProfileFileMarker(parser); break;
        case 50:
        {
            CString id = parser.GetString();
            // The record being read counts too: an empty id meets its own.
            if (IndexOf(id.GetText()) >= 0)
                parser.Warning("duplicate ship id '%s'", id.GetText());
            m_ships[index].id = id;
            break;
        }
        case 51: ship.scene = parser.GetString(); break;
        case 52: ship.race = parser.GetString(); break;
        case 53: ship.morph_fx = parser.GetString(); break;
        case 54: ship.offset = parser.GetFloat(); break;
        case 55: ship.waterbeast = true; break;
        default: parser.ErrorUnrecognizedToken(); break;
        }
    }
}

// Expects a parser that already has the ship keywords registered, as Load prepares it.
bool ReadShipProfile(ZP_PARSER& parser, gmMRVShipDatabase& database, const char* fileName)
{
    char* text = nullptr;
    bool loaded = fileName && parser.LoadFile(fileName, &text, true);
    if (loaded)
    {
        database.ReadStatements(parser);
        // The parser lets go of the text before the buffer is freed below, since the same parser
        // goes on to the next file.
        parser.SetText(nullptr, 0);
    }
    if (text)
        MemFree(text);
    return loaded;
}

void gmMRVShipDatabase::Load(const char* folder)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder ? folder : kShipFolder, "ship", files, false);
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
        ReadShipProfile(parser, *this, file.GetText());
}

int32_t gmMRVShipDatabase::IndexOf(const char* id) const
{
    for (uint32_t i = 0; i < m_ships.GetCount(); ++i)
        if (SameProfileId(m_ships[i].id.GetText(), id))
            return int32_t(i);
    return -1;
}

int32_t gmMRVShipDatabase::GetShipIndexForUnit(const MRVUNIT* unit) const
{
    if (!unit)
        return -1;
    // A ship named by the description is final: if its id is unknown the result is -1, with no
    // fallback to the ships of the race.
    if (unit->desc && !unit->desc->ship.IsEmpty())
    {
        int32_t index = IndexOf(unit->desc->ship.GetText());
        if (index < 0)
            LogWarning("unit '%s' have wrong ship id '%s'", unit->unitId.GetText(), unit->desc->ship.GetText());
        return index;
    }
    std::vector<int32_t> ofRace;
    for (uint32_t i = 0; i < m_ships.GetCount(); ++i)
        if (SameProfileId(m_ships[i].race.GetText(), unit->side.GetText()))
            ofRace.push_back(int32_t(i));
    // Returning here also keeps the modulo below from dividing by zero.
    if (ofRace.empty())
    {
        LogWarning("no ship for unit '%s' (%s)", unit->unitId.GetText(), unit->side.GetText());
        return -1;
    }
    // Hashing the text id gives a unit the same ship each time while the list is unchanged. With
    // race ships at indices 1, 4 and 6, a hash of 10 gives 10 % 3 = 1 and so ship 4.
    return ofRace[ElfHashNoCase(unit->unitId.GetText()) % ofRace.size()];
}

ZPUID gmMRVShipDatabase::LoadShipScene(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= m_ships.GetCount() || !g_scene)
        return ZPUID();
    const MRVSHIP& ship = m_ships[uint32_t(index)];
    ZPUID group;
    // The group has to exist first, because the scene is loaded into it.
    if (!g_scene->CreateObject("ZPGroup", group, ship.id.GetText()))
        return ZPUID();
    if (g_scene->LoadIntoGroup(ship.scene.GetText(), group, true))
    {
        if (ZPIGObject* object = ZPIGObject::FromUid(group))
        {
            object->ClearFlags(SHIP_HIDDEN_FLAG, false);
            object->SetFlags(GOFLAG_NOT_SAVED, true);
        }
    }
    else
    {
        g_scene->DeleteObject(group);
        LogWarning("can't load ship scene '%s'", ship.scene.GetText());
    }
    return group;
}
