// The common map-object action class: use and respawn rules, items, the
// arrival steps, descriptions and the save block.

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVAcCore.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"

#include <cstdio>

namespace {

// Holds the behaviour shared by map objects: registration under an id, placement, use and respawn
// timing, items, quest events, guards, descriptions and saves. Kinds register themselves in a
// linked list, and CreateActionClass builds one by type name. LoadMapObjectDesc then finds the
// profile and runs its description through the object's virtual token methods. Use stamps the
// turn, and GetRestoreTurnsLeft derives from that stamp whether the object can be used again.
// Saves find an object by its unique name, built from profile name and hex, so both must be the
// same when the game is loaded.
constexpr const char* kNoDescription = "ERROR: map object desc is not found";
// The script event a unit using a map object raises.
constexpr const char* kInteractEvent = "On Interact";
// AddItems never appends a name more often than this.
constexpr uint32_t kMaxItemsPerAdd = 10;
// A hex object type whose flag hides the information window of its object.
constexpr uint32_t kHideInfoTypeFlag = 0x200;

struct DescKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// ParseDescToken has a case for each of these rows; a keyword without one would be refused there.
const DescKeyword kCommonDescKeywords[] = {
    {MRVAC_MSG_INACTIVEID, "msg_inactiveid", "MRVAC_MSG_INACTIVEID"},
    {MRVAC_DESCID, "descid", "MRVAC_DESCID"},
    {MRVAC_DESC_INACTID, "desc_inactid", "MRVAC_DESC_INACTID"},
    {MRVAC_RESTORE_TURNS, "respawn", "MRVAC_RESTORE_TURNS"},
    {MRVAC_ONCE, "once", "MRVAC_ONCE"},
    {MRVAC_MULTI_ENTRANCE, "multientrance", "MRVAC_MULTI_ENTRANCE"},
};

// One table serves plain objects, towns, shops and respawn points. The words must stay equal to
// those the WriteData methods write, or the SaveIn switches will not see their ids.
const DescKeyword kActionSaveKeywords[] = {
    {MRVSAVE_ACTION_CLASS_DATA, "action_class_data", "MRVSAVE_ACTION_CLASS_DATA"},
    {MRVSAVE_ACTION_CLASS, "action_class", "MRVSAVE_ACTION_CLASS"},
    {MRVSAVE_AC_ENTRE_TURN, "ac_entre_turn", "MRVSAVE_AC_ENTRE_TURN"},
    {MRVSAVE_AC_RESP_PARAM, "ac_resp_param", "MRVSAVE_AC_RESP_PARAM"},
    {MRVSAVE_AC_ITEMS, "ac_items", "MRVSAVE_AC_ITEMS"},
    {MRVSAVE_AC_LOOT, "ac_loot", "MRVSAVE_AC_LOOT"},
    {MRVSAVE_AC_NETWORK_ID, "ac_network_id", "MRVSAVE_AC_NETWORK_ID"},
    {MRVSAVE_AC_PLAYSIDE_MAP, "ac_playside_map", "MRVSAVE_AC_PLAYSIDE_MAP"},
    {MRVSAVE_UNICNAME, "unicname", "MRVSAVE_UNICNAME"},
    {MRVSAVE_TOWN_LEADER, "town_leader", "MRVSAVE_TOWN_LEADER"},
    {MRVSAVE_BUILDING_DATA, "building_data", "MRVSAVE_BUILDING_DATA"},
    {MRVSAVE_TOWN_LEVEL, "town_level", "MRVSAVE_TOWN_LEVEL"},
    {MRVSAVE_TOWN_LOOT, "town_loot", "MRVSAVE_TOWN_LOOT"},
    {MRVSAVE_TOWN_LOCK, "town_lock", "MRVSAVE_TOWN_LOCK"},
    {MRVSAVE_TOWN_UPGRADE_COUNTER, "town_upgrade_counter", "MRVSAVE_TOWN_UPGRADE_COUNTER"},
    {MRVSAVE_SHOP_TYPE, "shop_type", "MRVSAVE_SHOP_TYPE"},
    {MRVSAVE_SHOP_ITEMS_NUM, "shop_items_num", "MRVSAVE_SHOP_ITEMS_NUM"},
    {MRVSAVE_SHOP_ITEM, "shop_item", "MRVSAVE_SHOP_ITEM"},
};

bool IsTextEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

int32_t CurrentGameTurn()
{
    const SceneGame* game = GetSceneGame();
    // Without a game the turn is 0, so a use is still stamped with something other than the unused
    // mark -1.
    return game ? game->GetTurnNumber() : 0;
}

bool IsLocalTurn()
{
    const SceneGame* game = GetSceneGame();
    // No game counts as a local turn, so guards and items also work outside a running game.
    return !game || game->Net_IsLocalTurnOrOffline();
}

void MarkChanged(const ZPUID& id)
{
    if (SceneGame* game = GetSceneGame())
        game->Net_MarkObjectChanged(id);
}

ZPHexmap* WorldHexmap()
{
    SceneGame* game = GetSceneGame();
    return game ? game->WorldMap().GetHexmap() : nullptr;
}

const char* Translated(const char* id)
{
    return TranslateText(id, "");
}

// A fresh parser over a text the caller keeps alive.
void SetParserText(ZP_PARSER& parser, const char* text, const char* name)
{
    parser.SetText(text, -1, CString(name ? name : ""));
    parser.SetLineMode(true);
}

} // namespace

// --- ActionClassBase ---

void ActionClassBase::Place(const char* name, const Vector3& where)
{
    profileName = name;
    position[0] = where.x;
    position[1] = where.y;
    position[2] = where.z;
}

// --- Construction ---

GMMRVActionClass::GMMRVActionClass(int32_t kindNumber, uint32_t idClass)
{
    kind = kindNumber;
    if (g_objectRegistry)
        ownId = g_objectRegistry->Add(static_cast<GMMRVActionClass*>(this), idClass);
}

GMMRVActionClass::~GMMRVActionClass()
{
    // Taken out of the registry so that the id cannot lead to a destroyed object. The service
    // pointers are tested because either may be null by then.
    if (g_objectRegistry && !ownId.IsNull())
        g_objectRegistry->Remove(ownId);
    if (!ambientSound.IsNull() && g_soundService)
        g_soundService->ReleaseSound(ambientSound);
}

GMMRVActionClass* GMMRVActionClass::FromId(const ZPUID& id)
{
    // A town's id is of the town kind, registered with its units' part.
    if (id.kind == MRV_TOWN_KIND)
        return MRVTOWN::FromId(id);
    // The kind is checked before the static_cast below, which would accept an object of another
    // class without complaint.
    if (id.IsNull() || id.kind != MRV_UID_CLASS)
        return nullptr;
    return static_cast<GMMRVActionClass*>(id.GetObject());
}

// --- The operations ---

bool GMMRVActionClass::Init(const char* name, const Vector3& where)
{
    Place(name, where);
    // Needs the profile name that Place has just stored, and uses the hex as it is now.
    RebuildUniqueName();
    if (profile && !profile->ambient_sound.IsEmpty() && g_soundService)
    {
        ambientSound = g_soundService->CreateSound(profile->ambient_sound.GetText(), false);
        if (SoundResource* sound = SoundFromId(ambientSound))
            sound->Play(true);
    }
    return false;
}

void GMMRVActionClass::Reserved() {}

bool GMMRVActionClass::Use(MRVUNIT* unit)
{
    // Asks the virtual IsUsable, so a kind that overrides it also decides whether Use goes
    // through.
    if (!IsUsable(nullptr))
    {
        SceneGame* game = GetSceneGame();
        if (game && unit)
        {
            const MRV_PLAYSIDE* side = game->GetPlaysideByRaceName(unit->side.GetText());
            // The warning is only for a player of the local side; on other machines and for other
            // sides the refusal is silent.
            if (side && game->IsLocalSide(side))
            {
                const char* text = kNoDescription;
                // The description's own message wins over the profile's, and the fixed error text
                // is shown when the object has neither.
                if (!inactiveMessageId.IsEmpty())
                    text = inactiveMessageId.GetText();
                else if (profile)
                    text = profile->msg_inactive.GetText();
                game->ShowMessageBox(TranslateText("str_Warning", "str_Warning"), TranslateText(text, text),
                                     kOkBoxType);
            }
        }
        return false;
    }
    // The old stamp is kept first so that UndoUse can restore it. With a last use at turn 4 and a
    // new one at turn 9, the pair becomes 4 and 9, and undoing brings back 4.
    previousUseTurn = lastUseTurn;
    lastUseTurn = CurrentGameTurn();
    MarkChanged(ownId);
    return true;
}

bool GMMRVActionClass::UndoUse(MRVUNIT*)
{
    // Only one step is remembered, so a second undo in a row changes nothing more.
    lastUseTurn = previousUseTurn;
    MarkChanged(ownId);
    return true;
}

void GMMRVActionClass::TurnUpdate() {}

void GMMRVActionClass::OnSideChange(const char*, const char*) {}

bool GMMRVActionClass::CanEnterHex(MRVUNIT*, int32_t) { return true; }

bool GMMRVActionClass::OnUnitStep(MRVUNIT*) { return false; }

void GMMRVActionClass::RefreshView() {}

bool GMMRVActionClass::IsRemovedAfterUse() { return false; }

int32_t GMMRVActionClass::GetKind() const { return kind; }

bool GMMRVActionClass::IsVisitable() { return true; }

bool GMMRVActionClass::ActsOnStep() { return false; }

bool GMMRVActionClass::CanUnitUse(MRVUNIT*) { return true; }

void GMMRVActionClass::ApplyToUnit(MRVUNIT*) {}

// Goes through the virtual AddItems, so a kind that overrides that one also changes this one.
bool GMMRVActionClass::AddItem(const char* itemName, int32_t count) { return AddItems(itemName, count); }

bool GMMRVActionClass::AddItems(const char* itemName, int32_t count)
{
    // A negative count becomes a very large unsigned number, so -1 adds ten copies, just as 12
    // does.
    uint32_t times = uint32_t(count);
    if (times > kMaxItemsPerAdd)
        times = kMaxItemsPerAdd;
    for (uint32_t i = 0; i < times; ++i)
        items.Add(CString(itemName));
    return true;
}

bool GMMRVActionClass::RemoveItem(const char* itemName)
{
    // Removes the first match alone; further copies of the name stay.
    for (uint32_t i = 0; i < items.GetCount(); ++i)
        if (items[i].EqualNoCase(itemName))
        {
            items.RemoveAt(i);
            return true;
        }
    return false;
}

bool GMMRVActionClass::TakeItem(uint32_t index, CString& name, bool remove)
{
    if (index >= items.GetCount())
        return false;
    // Copied out before the removal, which would destroy the entry.
    name = items[index];
    if (remove)
        items.RemoveAt(index);
    return true;
}

uint32_t GMMRVActionClass::GetItemCount() { return items.GetCount(); }

void GMMRVActionClass::ClearItems() { items.RemoveAll(); }

void GMMRVActionClass::AddStock(const char*, int32_t) {}

bool GMMRVActionClass::LoadDesc(ZP_PARSER&) { return false; }

int32_t GMMRVActionClass::GetIncome(int32_t) { return 0; }

const char* GMMRVActionClass::GetArenaScene() { return nullptr; }

void GMMRVActionClass::SetOwner(const char* sideName)
{
    // The owner is held in lower case whatever the caller passes, and SaveIn restores it through
    // this method too.
    owner = sideName;
    owner.MakeLower();
}

int32_t GMMRVActionClass::GetResourceIncome() { return 0; }

// By default nothing counts as taken, so WriteData writes ac_loot only for a kind that overrides
// this.
bool GMMRVActionClass::IsTaken() { return false; }

void GMMRVActionClass::SetTaken() {}

// Raises the script event for a unit at this object. CanPassHex takes true as a sign that the unit
// must not go on, and false as leave to try the guard battle next.
bool GMMRVActionClass::Interact(MRVUNIT* unit)
{
    SceneGame* game = GetSceneGame();
    // In a network game another player's turn ends here with true, so no event is raised on this
    // machine and CanPassHex holds the unit back.
    if (game && game->IsNetworkGame() && !game->Net_IsLocalTurn())
        return true;
    GMMRV_ARENA_SCENE* scene = MapObjectCore::WorldScene();
    if (!unit || !scene)
        return false;
    const char* unitName = unit->unitId.GetText();
    const char* sideName = unit->side.GetText();
    // A script may listen for the unit itself or for its whole side; without either listener there
    // is no interaction, and nothing is posted.
    if (!scene->HasEventListener(kInteractEvent, unitName, "", hex, true) &&
        !scene->HasEventListener(kInteractEvent, sideName, "", hex, true))
        return false;
    // Comes after the listener test, so a summon gets the message only where a script is waiting.
    if (unit->summon)
    {
        // A summon cannot take part in a quest: the player is told so over
        // the object's entrance.
        if (MapObjectCore::IsHumanTurn())
            MapObjectCore::ShowPopup(entranceHex >= 0 ? entranceHex : hex,
                                     TranslateText("msg_SummonCantInteract", "msg_SummonCantInteract"));
        return false;
    }
    ZP_ATTRIBUTES values;
    values.SetString("activator", unitName);
    values.SetString("activatorside", sideName);
    // Both events go out even if only one of them has a listener, and both carry the same
    // activator and side.
    scene->PostEvent(kInteractEvent, unitName, "", hex, &values);
    scene->PostEvent(kInteractEvent, sideName, "", hex, &values);
    unit->ResetStates(true);
    return true;
}

bool GMMRVActionClass::StartGuardBattle(MRVUNIT* unit)
{
    MRVUNIT* guardUnit = MRVUNIT::FromId(guard);
    // There is no battle without a living guard id, outside the local turn, or when guard and unit
    // are on the same side in any letter case.
    if (!unit || !guardUnit || !IsLocalTurn() || guardUnit->side.EqualNoCase(unit->side.GetText()))
        return false;
    unit->ResetStates(false);
    guardUnit->offOnArenaOut = true;
    SceneGame* game = GetSceneGame();
    // Without a game the battle counts as started, so CanPassHex still stops the unit.
    return !game || game->AttackGuard(*guardUnit, *unit, this);
}

bool GMMRVActionClass::GiveItemsToUnit(MRVUNIT* unit)
{
    SceneGame* game = GetSceneGame();
    if (!unit || items.IsEmpty() || !IsLocalTurn())
        return false;
    // In a game, only the machine that controls the unit hands out the items.
    if (game && !game->IsLocalUnit(unit->id))
        return false;
    const gmMRVItemDatabase* database = game ? game->GetItems() : nullptr;
    CDynamicArray<CString> found;
    CString name;
    // Index 0 is taken with removal each time, so the list shrinks from the front and the loop
    // ends when it is empty.
    while (TakeItem(0, name, true))
    {
        bool replaced = false;
        // Resolved before the unit receives it, so the unit and the window of found items both get
        // the real name.
        const CString real = database ? database->ResolveProxy(name.GetText(), replaced) : name;
        if (unit->NewItem(real.GetText(), 1))
            found.Add(real);
    }
    if (found.IsEmpty())
        return false;
    if (game)
    {
        game->Net_MarkObjectChanged(unit->id);
        game->ShowFoundItems(*unit, found);
    }
    return true;
}

bool GMMRVActionClass::HidesInfo()
{
    ZPHexmap* map = WorldHexmap();
    // A negative hex has to be ruled out before it is made unsigned, or it would turn into a huge
    // cell number.
    if (!map || hex < 0 || !map->IsInside(uint32_t(hex)))
        return false;
    const ZPHexCell& cell = map->GetCell(uint32_t(hex));
    if (cell.respawnMarker)
        return true;
    // The type is an index into the map's own list; one outside that list hides nothing.
    if (cell.objectType >= 0 && uint32_t(cell.objectType) < map->config.objectTypes.GetCount())
        return (map->config.objectTypes[uint32_t(cell.objectType)].flags & kHideInfoTypeFlag) != 0;
    return false;
}

CString GMMRVActionClass::GetDescriptionText(const char* sideName)
{
    // An object this side cannot use now shows its inactive text, even when it has a normal
    // description.
    if (!IsUsable(sideName))
        return GetInactiveDescriptionText();
    if (!descriptionId.IsEmpty())
        return CString(Translated(descriptionId.GetText()));
    if (profile)
        return profile->desc;
    return CString(kNoDescription);
}

CString GMMRVActionClass::GetInactiveDescriptionText()
{
    if (!inactiveDescriptionId.IsEmpty())
        return CString(Translated(inactiveDescriptionId.GetText()));
    if (!profile)
        return CString(kNoDescription);
    // The profile's inactive text is optional, and the normal description stands in for it.
    if (!profile->desc_inactive.IsEmpty())
        return profile->desc_inactive;
    return profile->desc;
}

// Only 0 means ready. Both a positive number of turns and -1, for not available, make the object
// unusable.
bool GMMRVActionClass::IsUsable(const char* sideName) { return GetRestoreTurnsLeft(sideName) == 0; }

int32_t GMMRVActionClass::GetUseState(const char* sideName)
{
    // Turns the remaining time into three states: -1 gives 0 for unavailable, 0 gives 1 for ready,
    // and 3 turns left give 2 for waiting.
    const int32_t left = GetRestoreTurnsLeft(sideName);
    if (left < 0)
        return 0;
    return left == 0 ? 1 : 2;
}

bool GMMRVActionClass::IsAvailableToSide(const char*) { return true; }

bool GMMRVActionClass::WriteHeader(std::string& out)
{
    // The line is written whole, however long the unique name.
    out += " action_class \"";
    out += uniqueName.GetText();
    out += "\" " + std::to_string(lastUseTurn) + "," + std::to_string(previousUseTurn) + "," +
           std::to_string(respawnTurns) + "," + (once ? "1" : "0") + ";";
    return false;
}

bool GMMRVActionClass::ReadHeader(ZP_PARSER& parser)
{
    // Begins at the first number, so the caller must already have read the keyword and the name.
    // The GetToken calls between the numbers step over the commas.
    lastUseTurn = ClampTurnStamp(parser.GetInt());
    parser.GetToken();
    previousUseTurn = ClampTurnStamp(parser.GetInt());
    parser.GetToken();
    respawnTurns = parser.GetInt();
    parser.GetToken();
    once = parser.GetInt() != 0;
    return false;
}

void GMMRVActionClass::WriteItems(std::string& out)
{
    if (items.IsEmpty())
        return;
    // Each name has a comma before it, the first included, as in: ac_items 2,"a","b"; and
    // ReadSavedItemNames expects exactly that.
    out += "ac_items " + std::to_string(items.GetCount());
    for (const CString& item : items)
    {
        out += ",\"";
        out += item.GetText();
        out += "\"";
    }
    out += ";";
}

bool GMMRVActionClass::WriteData(std::string& out, bool, bool network)
{
    out += "ac_entre_turn " + std::to_string(lastUseTurn) + " " + std::to_string(previousUseTurn) + "; ";
    if (IsTaken())
        out += "ac_loot;";
    out += "ac_playside_map \"";
    out += owner.GetText();
    out += "\";";
    if (!caption.IsEmpty())
    {
        out += "unicname \"";
        out += caption.GetText();
        out += "\"; ";
    }
    WriteItems(out);
    // Written only for network data and only once an id has been given; -1 stands for none.
    if (network && networkId != -1)
        out += "ac_network_id " + std::to_string(networkId) + ";";
    return true;
}

int32_t ReadSavedItemNames(ZP_PARSER& parser, int32_t count, const gmMRVItemDatabase* database,
                           CDynamicArray<CString>& out, void (*unknown)(const char* name, const void* context),
                           const void* context)
{
    int32_t read = 0;
    // The text decides, not the count: with 5 promised and three names present, 3 is returned. A
    // negative count reads nothing. Unknown names are counted as read although they are not added.
    for (; read < count; ++read)
    {
        if (parser.GetToken() != COMMA)
        {
            // Put back so that the caller's loop sees the semicolon or closing brace that ended
            // the list.
            parser.UngetToken();
            break;
        }
        if (parser.GetToken() != STRING)
        {
            parser.UngetToken();
            break;
        }
        const char* name = parser.GetTokenText();
        // Without a database no name can be confirmed, so each goes to the callback.
        if (database && database->FindItem(name))
            out.Add(CString(name));
        else if (unknown)
            unknown(name, context);
    }
    return read;
}

bool GMMRVActionClass::SaveIn(ZP_PARSER& parser)
{
    // A missing opening brace is not an error; the object keeps the state it has.
    if (parser.GetToken() != BLOCK_IN)
        return true;
    const SceneGame* game = GetSceneGame();
    const gmMRVItemDatabase* database = game ? game->GetItems() : nullptr;
    for (int32_t token = parser.GetToken(); token != BLOCK_OUT && !IsTextEnd(token); token = parser.GetToken())
    {
        switch (token)
        {
        case MRVSAVE_AC_ENTRE_TURN:
            lastUseTurn = ClampTurnStamp(parser.GetInt());
            previousUseTurn = ClampTurnStamp(parser.GetInt());
            break;
        case MRVSAVE_AC_ITEMS:
        {
            // The count is only a promise: at most the names the text really
            // holds are read, and a cut is logged.
            const int32_t count = parser.GetInt();
            items.RemoveAll();
            // The callback is a plain function pointer, so the lambda may not capture. The hex for
            // the message travels through the context pointer instead, and must be an int32_t as
            // the cast inside expects.
            const int32_t read = ReadSavedItemNames(
                parser, count, database, items,
                [](const char* name, const void* context) {
                    LogWarning("GMMRVActionClass::SaveIn : action class at hex %d : unknown item '%s'",
                               *static_cast<const int32_t*>(context), name);
                },
                &hex);
            if (read < count)
                LogWarning("GMMRVActionClass::SaveIn : action class at hex %d : ac_items promises %d items, the "
                           "block holds %d",
                           hex, count, read);
            break;
        }
        case MRVSAVE_AC_LOOT: SetTaken(); break;
        case MRVSAVE_AC_NETWORK_ID: networkId = parser.GetInt(); break;
        case MRVSAVE_AC_PLAYSIDE_MAP: SetOwner(parser.GetString()); break;
        case MRVSAVE_UNICNAME: caption = parser.GetString(); break;
        // Semicolons and words meant for other kinds land here and are skipped.
        default: break;
        }
    }
    return true;
}

void GMMRVActionClass::RemoveLinkedObject(GMMRV_ARENA_SCENE&) {}

bool GMMRVActionClass::RegisterDescKeywords(ZP_PARSER& parser)
{
    for (const DescKeyword& k : kCommonDescKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
    return true;
}

bool GMMRVActionClass::ParseDescToken(ZP_PARSER& parser, int32_t token)
{
    // True tells a derived kind that the token is dealt with; false lets it try its own keywords.
    switch (token)
    {
    case MRVAC_MSG_INACTIVEID: inactiveMessageId = parser.GetString(); return true;
    case MRVAC_DESCID: descriptionId = parser.GetString(); return true;
    case MRVAC_DESC_INACTID: inactiveDescriptionId = parser.GetString(); return true;
    case MRVAC_RESTORE_TURNS: respawnTurns = parser.GetInt(); return true;
    // This word and "multientrance" take no value: being there is enough, and a description cannot
    // switch them off again.
    case MRVAC_ONCE: once = true; return true;
    case MRVAC_MULTI_ENTRANCE: multiEntrance = true; return true;
    default: return false;
    }
}

bool GMMRVActionClass::FinishDesc(ZP_PARSER&) { return true; }

// --- Queries ---

int32_t GMMRVActionClass::GetRestoreTurnsLeft(const char* sideName)
{
    // Gives the turns until the side can use the object: 0 when ready, -1 when it is not available
    // at all.
    if (!IsAvailableToSide(sideName))
        return -1;
    const bool onceOnly = IsOnce();
    // The object's own respawn time wins over the profile's, and -1 in either place means none is
    // set.
    const int32_t respawn = respawnTurns != -1 ? respawnTurns : (profile ? profile->respawn : -1);
    // An object that is neither once-only nor has a respawn time is unavailable even before its
    // first use.
    if (!onceOnly && respawn == -1)
        return -1;
    // This test must stay ahead of the once-only one, or a once-only object could not be used even
    // the first time.
    if (lastUseTurn == -1)
        return 0;
    if (onceOnly)
        return -1;
    // Last used at turn 10 with a respawn of 5, it has 3 turns left at turn 12; at turn 20 the sum
    // is -5 and becomes 0.
    const int32_t left = lastUseTurn + respawn - CurrentGameTurn();
    return left < 0 ? 0 : left;
}

bool GMMRVActionClass::IsOnce() const { return once || (profile && profile->once); }

bool GMMRVActionClass::CanPassHex(MRVUNIT* unit, int32_t where)
{
    // Only the main hex and the covered hexes are guarded; a step elsewhere passes at once.
    if (!unit || (where != hex && coveredHexes.Find(where) < 0))
        return true;
    // Computer units are stopped before any event or battle is tried.
    if (const SceneGame* game = GetSceneGame(); game && game->IsComputerUnit(unit->id))
        return false;
    // The script event comes before the guard: if it is raised, no battle starts on this step.
    if (Interact(unit))
        return false;
    return !StartGuardBattle(unit);
}

void GMMRVActionClass::SetHex(int32_t where)
{
    ZPHexmap* map = WorldHexmap();
    if (!map)
        return;
    // The cell is linked to this object's id, but the cell at the previous hex is not cleared
    // here.
    if (where >= 0)
        map->SetCellObjectUid(uint32_t(where), ownId);
    // Emptied first so that hexes covered at an earlier position do not remain in the list.
    coveredHexes.RemoveAll();
    map->GetHexInfo(where, coveredHexes);
    const int32_t gate = map->GetGateInfo(where);
    // An object without a gate is entered at its main hex.
    entranceHex = gate != -1 ? gate : where;
    // The unique name contains the hex number and is not renewed here, so RebuildUniqueName has to
    // follow if the name is to match.
    hex = where;
}

void GMMRVActionClass::RebuildUniqueName()
{
    // Profile "well" at hex 120 becomes "well120". The hex is printed unsigned, so an unplaced
    // object at -1 gets 4294967295 at the end.
    uniqueName.Format("%s%u", profileName.IsEmpty() ? "unknown" : profileName.GetText(), uint32_t(hex));
}

// --- Descriptions ---

bool RunDescTokenLoop(GMMRVActionClass& object, ZP_PARSER& parser)
{
    // The keywords have to be known before the first token is read, or the description's words
    // would not come back with their ids.
    object.RegisterDescKeywords(parser);
    parser.SetLineMode(true);
    for (int32_t token = parser.GetToken(); !IsTextEnd(token); token = parser.GetToken())
        object.ParseDescToken(parser, token);
    return object.FinishDesc(parser);
}

namespace {

// Reads a file into the parser and runs the token loop; false when the file
// cannot be read.
bool RunDescFile(GMMRVActionClass& object, const char* fileName)
{
    ZP_PARSER parser(true);
    char* buffer = nullptr;
    if (!parser.LoadFile(fileName, &buffer, true))
        return false;
    // The loop's own result is dropped: for a file, only failing to load it counts as failure.
    RunDescTokenLoop(object, parser);
    // The parser lets go of the text before the buffer is freed, so it is not left pointing at
    // freed memory.
    parser.SetText(nullptr, 0);
    MemFree(buffer);
    return true;
}

} // namespace

const MRVMAPOBJECTPROFILE* FindMapObjectProfile(const char* name)
{
    const SceneGame* game = GetSceneGame();
    // Outside a game the shared database is used instead.
    const gmMRVMapObjectDatabase* database = game ? game->GetMapObjects() : &gmMRVMapObjectDatabase::Get();
    return database->Find(name);
}

bool LoadMapObjectDesc(GMMRVActionClass& object, const char* profileName)
{
    if (!profileName)
        return false;
    const MRVMAPOBJECTPROFILE* found = FindMapObjectProfile(profileName);
    // Set even when nothing was found, so a profile from an earlier load does not linger.
    object.profile = found;
    if (!found)
        return false;
    // Three sources are tried in order: text inside the profile, a script file it names, then a
    // file named after the profile. Only the first that applies is read, so a missing script file
    // does not lead on to the default one.
    if (!found->action_class_desc.IsEmpty())
    {
        ZP_PARSER parser;
        SetParserText(parser, found->action_class_desc.GetText(), profileName);
        const bool result = RunDescTokenLoop(object, parser);
        parser.SetText(nullptr, 0);
        return result;
    }
    if (!found->action_class_script.IsEmpty())
        return RunDescFile(object, found->action_class_script.GetText());
    // The profile "well" leads to Resources\Profiles\mapobjects\well.mobj.
    CString file = "Resources\\Profiles\\mapobjects\\";
    file += profileName;
    file += ".mobj";
    return RunDescFile(object, file.GetText());
}

bool GMMRVActionClass::LoadDescFile(GMMRVActionClass& object, const char* fileName)
{
    if (!fileName)
        return false;
    ZP_PARSER parser(true);
    object.RegisterDescKeywords(parser);
    char* buffer = nullptr;
    if (!parser.LoadFile(fileName, &buffer, true))
        return false;
    parser.SetLineMode(true);
    // Hands the whole text to the object's LoadDesc instead of the token loop, for kinds that read
    // their own format, such as shops. The common LoadDesc reads nothing and returns false.
    const bool result = object.LoadDesc(parser);
    parser.SetText(nullptr, 0);
    MemFree(buffer);
    return result;
}

bool GMMRVActionClass::LoadDescText(GMMRVActionClass& object, const char* text, const char* name)
{
    // Null and empty text are refused before LoadDesc runs, so the object's present state is kept.
    if (!text || !*text)
        return false;
    ZP_PARSER parser(true);
    object.RegisterDescKeywords(parser);
    SetParserText(parser, text, name);
    const bool result = object.LoadDesc(parser);
    parser.SetText(nullptr, 0);
    return result;
}

// --- The saved game's statements ---

void RegisterActionClassSaveKeywords(ZP_PARSER& parser)
{
    for (const DescKeyword& k : kActionSaveKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

bool WriteActionClassData(std::string& out, GMMRVActionClass& object, uint32_t index, bool network)
{
    // Loading finds the object by this name, so an object without one is left out of the save and
    // reported.
    if (object.uniqueName.IsEmpty())
    {
        LogError("*** ERROR: invalid action class found with sId == NULL");
        return false;
    }
    // Object 3 at hex 120 starts as: action_class_data 3 120 "well120"{ with its own data
    // following up to the closing brace.
    out += "action_class_data " + std::to_string(index) + " " + std::to_string(object.hex) + " \"";
    // A double quote would end the name early and break the whole save.
    for (const char* p = object.uniqueName.GetText(); *p; ++p)
        out += *p == '"' ? '\'' : *p;
    out += "\"{ ";
    object.WriteData(out, false, network);
    out += " } ";
    return true;
}

bool ReadActionClassData(ZP_PARSER& parser, GMMRV_ARENA_SCENE& scene)
{
    const int32_t index = parser.GetInt();
    const int32_t mainHex = parser.GetInt();
    const CString name = parser.GetString();
    // The name alone selects the object; the index is used just for the log message below.
    GMMRVActionClass* object = scene.FindMapObjectByName(name.GetText());
    if (!object)
    {
        LogError("load savegame error, dont found %s in map", name.GetText());
        // The block of an object that is not on the map is passed over.
        const char* start = nullptr;
        const char* end = nullptr;
        parser.SkipBlock(start, end);
        return false;
    }
    // A different hex is only logged, and the block is still loaded into the object that was
    // found.
    if (object->hex != mainHex)
        LogError("load savegame error, wrong main hex for AC #%d", index);
    object->SaveIn(parser);
    // Tested after SaveIn, because that is where the network id is read from the block.
    if (object->networkId != -1)
        if (SceneGame* game = GetSceneGame())
            game->Net_AddLoadedMapObject(*object);
    return true;
}

// --- The registry of kinds ---

namespace {

ActionClassRegistrar*& RegistrarHead()
{
    // Registrars are static objects in several source files, whose construction order across files
    // is not fixed. A static inside a function is set up on first call, so the head is ready for
    // whichever registrar comes first.
    static ActionClassRegistrar* head = nullptr;
    return head;
}

} // namespace

// Puts the record at the front of the list: next takes the old head before the body replaces it.
// Only the table's address is kept, so table and registrar must both live as long as the list is
// used.
ActionClassRegistrar::ActionClassRegistrar(const Functions& table) : functions(&table), next(RegistrarHead())
{
    RegistrarHead() = this;
}

ActionClassRegistrar* ActionClassRegistrar::First() { return RegistrarHead(); }

GMMRVActionClass* CreateActionClass(const char* typeName)
{
    if (!typeName)
        return nullptr;
    // Names match in any letter case. The newest record comes first, so of two kinds with the same
    // name the one registered later is created.
    for (ActionClassRegistrar* record = ActionClassRegistrar::First(); record; record = record->next)
    {
        if (!CString(record->functions->typeName()).EqualNoCase(typeName))
            continue;
        GMMRVActionClass* object = record->functions->create();
        // Keeps the spelling the caller used, which may differ in case from the registered name.
        if (object)
            object->typeName = typeName;
        return object;
    }
    return nullptr;
}
