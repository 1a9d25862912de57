#pragma once
// Map-object action classes: the game logic of every interactive thing a
// map designer places on the world map (towns, shops, item piles, resource
// sources, respawn points, ...). The scene creates one per placed object
// through the registry of type names, keeps it by its own id, hands it to
// the units that reach it, lets it act once per turn and writes it into the
// saved game ("action_class_data").
//
// GMMRVActionClass is the common class: every kind without behaviour of its
// own is an instance of it that carries its kind number. The kinds with
// behaviour derive from it and register their own record in place of the
// common one.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>

class GMMRV_ARENA_SCENE;
class MRVUNIT;
class ZP_PARSER;
class gmMRVItemDatabase;
struct MRVMAPOBJECTPROFILE;

// The id class of every action class's own id.
constexpr uint32_t MRV_UID_CLASS = 80;

enum MRV_ACTION_CLASS_KIND : int32_t
{
    MRV_ACTION_KIND_OBJECT = 1,
    MRV_ACTION_KIND_ITEM = 2,
    MRV_ACTION_KIND_RESOURCE = 3,
    MRV_ACTION_KIND_TOWN = 4,
    MRV_ACTION_KIND_POWERNODE = 5,
    MRV_ACTION_KIND_SHOP = 6,
    MRV_ACTION_KIND_MERCENARY = 7,
    MRV_ACTION_KIND_UNITUPGRADE = 8,
    MRV_ACTION_KIND_DUNGEON = 9,
    MRV_ACTION_KIND_GUARDIANNODE = 10,
    MRV_ACTION_KIND_HEAPRESOURCE = 11,
    MRV_ACTION_KIND_RESP = 12,
    MRV_ACTION_KIND_MAGICZONE = 13,
    MRV_ACTION_KIND_QUEST = 14,
};

// The description keywords every kind understands.
enum MRV_ACTION_CLASS_TOKEN : int32_t
{
    MRVAC_MULTI_ENTRANCE = 49,
    MRVAC_MSG_INACTIVEID = 50,
    MRVAC_DESCID = 51,
    MRVAC_DESC_INACTID = 52,
    MRVAC_RESTORE_TURNS = 53,
    MRVAC_ONCE = 54,
};

// The saved game's keywords of the map objects' blocks.
enum MRV_ACTION_SAVE_TOKEN : int32_t
{
    MRVSAVE_ACTION_CLASS_DATA = 300,
    MRVSAVE_ACTION_CLASS = 301,
    MRVSAVE_AC_ENTRE_TURN = 302,
    MRVSAVE_AC_RESP_PARAM = 303,
    MRVSAVE_AC_ITEMS = 304,
    MRVSAVE_AC_LOOT = 305,
    MRVSAVE_AC_NETWORK_ID = 306,
    MRVSAVE_AC_PLAYSIDE_MAP = 307,
    MRVSAVE_UNICNAME = 308,
    MRVSAVE_TOWN_LEADER = 309,
    MRVSAVE_BUILDING_DATA = 310,
    MRVSAVE_TOWN_LEVEL = 311,
    MRVSAVE_TOWN_LOOT = 312,
    MRVSAVE_TOWN_LOCK = 313,
    MRVSAVE_TOWN_UPGRADE_COUNTER = 314,
    MRVSAVE_SHOP_TYPE = 315,
    MRVSAVE_SHOP_ITEMS_NUM = 316,
    MRVSAVE_SHOP_ITEM = 317,
};

// The root of every action class: what it was created as and where it
// stands.
class ActionClassBase
{
public:
    ActionClassBase() = default;
    virtual ~ActionClassBase() = default;
    ActionClassBase(const ActionClassBase&) = delete;
    ActionClassBase& operator=(const ActionClassBase&) = delete;

    // Stores the profile (scene-object) name and the world position.
    virtual void Place(const char* profileName, const Vector3& where);

    CString typeName;
    // The name shown; empty unless the map cell gives one ("unicname").
    CString caption;
    CString profileName;
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t kind = 0;
    const MRVMAPOBJECTPROFILE* profile = nullptr;
    int32_t hex = -1;
    int32_t entranceHex = -1;
    CDynamicArray<int32_t> coveredHexes;
};

class GMMRVActionClass : public ActionClassBase
{
public:
    // The own id is issued under idClass (the town kind keeps its own).
    explicit GMMRVActionClass(int32_t kindNumber, uint32_t idClass = MRV_UID_CLASS);

    // The object registered under an action class id, else null.
    static GMMRVActionClass* FromId(const ZPUID& id);

    // --- The operations every kind has, in their fixed order ---
    // Releases the own id and the ambient sound.
    ~GMMRVActionClass() override;
    // Places the profile name and position, builds the unique name and
    // starts the profile's ambient sound; false (the kinds read their own
    // description after it).
    virtual bool Init(const char* profileName, const Vector3& where);
    virtual void Reserved();
    // Refused (with the inactive message for the local player) while not
    // usable; else the use turn is recorded.
    virtual bool Use(MRVUNIT* unit);
    virtual bool UndoUse(MRVUNIT* unit);
    virtual void TurnUpdate();
    virtual void OnSideChange(const char* firstSide, const char* secondSide);
    virtual bool CanEnterHex(MRVUNIT* unit, int32_t hex);
    virtual bool OnUnitStep(MRVUNIT* unit);
    virtual void RefreshView();
    virtual bool IsRemovedAfterUse();
    virtual int32_t GetKind() const;
    virtual bool IsVisitable();
    virtual bool ActsOnStep();
    virtual bool CanUnitUse(MRVUNIT* unit);
    virtual void ApplyToUnit(MRVUNIT* unit);
    virtual bool AddItem(const char* itemName, int32_t count);
    // The name count times, at most 10 times; 0 adds nothing.
    virtual bool AddItems(const char* itemName, int32_t count);
    // The first equal name (any case); false when none.
    virtual bool RemoveItem(const char* itemName);
    virtual bool TakeItem(uint32_t index, CString& name, bool remove);
    virtual uint32_t GetItemCount();
    virtual void ClearItems();
    virtual void AddStock(const char* itemName, int32_t count);
    virtual bool LoadDesc(ZP_PARSER& parser);
    virtual int32_t GetIncome(int32_t resource);
    virtual const char* GetArenaScene();
    // The owning side's name, in lower case.
    virtual void SetOwner(const char* sideName);
    virtual int32_t GetResourceIncome();
    virtual bool IsTaken();
    virtual void SetTaken();
    // An "On Interact" listener takes the arrival over.
    virtual bool Interact(MRVUNIT* unit);
    // A guard of another side fights the arriving unit.
    virtual bool StartGuardBattle(MRVUNIT* unit);
    // The held items go to the local player's unit.
    virtual bool GiveItemsToUnit(MRVUNIT* unit);
    virtual bool HidesInfo();
    virtual CString GetDescriptionText(const char* sideName);
    virtual bool IsUsable(const char* sideName);
    // 0 never usable, 1 usable, 2 waiting for its respawn.
    virtual int32_t GetUseState(const char* sideName);
    virtual bool IsAvailableToSide(const char* sideName);
    virtual bool WriteHeader(std::string& out);
    virtual bool ReadHeader(ZP_PARSER& parser);
    // The save block's statements (between the braces).
    virtual bool WriteData(std::string& out, bool withoutUnits, bool network);
    // Reads a save block from its "{" to its "}".
    virtual bool SaveIn(ZP_PARSER& parser);
    // Called by the scene just before it destroys the object.
    virtual void RemoveLinkedObject(GMMRV_ARENA_SCENE& scene);
    virtual bool RegisterDescKeywords(ZP_PARSER& parser);
    virtual bool ParseDescToken(ZP_PARSER& parser, int32_t token);
    virtual bool FinishDesc(ZP_PARSER& parser);

    // --- Queries and helpers ---
    // -1 no use cycle (or once and used), 0 usable, else the turns left.
    int32_t GetRestoreTurnsLeft(const char* sideName);
    bool IsOnce() const;
    // The movement test of the kinds that stand in the way of units.
    bool CanPassHex(MRVUNIT* unit, int32_t hex);
    // Registers the object on the world map's cell, with the hexes its
    // scene object covers and its entrance.
    void SetHex(int32_t hex);
    void RebuildUniqueName();
    CString GetInactiveDescriptionText();
    void WriteItems(std::string& out);
    const ZPUID& GetId() const { return ownId; }

    // A whole description through the object's LoadDesc: from a file, or
    // from a text (name is used in messages). False when nothing was read.
    static bool LoadDescFile(GMMRVActionClass& object, const char* fileName);
    static bool LoadDescText(GMMRVActionClass& object, const char* text, const char* name);

    ZPUID ownId;
    CString uniqueName;
    CDynamicArray<CString> items;
    ZPUID guard;
    int32_t lastUseTurn = -1;
    int32_t previousUseTurn = -1;
    int32_t respawnTurns = -1;
    int32_t networkId = -1;
    CString inactiveMessageId;
    CString descriptionId;
    CString inactiveDescriptionId;
    bool once = false;
    // Units enter through whichever covered hex they reach first.
    bool multiEntrance = false;
    ZPUID ambientSound;
    bool ambientSoundStopped = true;
    CString owner;
    // The resource a source (kind 3) pays its owner each turn; the scene's
    // income reads it ("GoldStone" pays gold and stone). Empty for the
    // other kinds.
    CString resourceName;
};

// One registered kind: how to make it and its type name. Each kind links
// its static record at the head of one list at program start.
struct ActionClassRegistrar
{
    struct Functions
    {
        GMMRVActionClass* (*create)();
        const char* (*typeName)();
    };

    explicit ActionClassRegistrar(const Functions& table);
    ActionClassRegistrar(const ActionClassRegistrar&) = delete;
    ActionClassRegistrar& operator=(const ActionClassRegistrar&) = delete;

    // The head of the list (the last record linked).
    static ActionClassRegistrar* First();

    const Functions* functions;
    ActionClassRegistrar* next;
};

// A new object of the kind registered under the type name (any case), its
// type name as written; null for a null or unknown name. The caller owns it.
GMMRVActionClass* CreateActionClass(const char* typeName);

// The map-object profile of that name (any case) in the game's profiles;
// null when unknown.
const MRVMAPOBJECTPROFILE* FindMapObjectProfile(const char* name);

// The object's own description: its profile's inline text, else its script
// file, else "Resources\Profiles\mapobjects\<profile>.mobj", read through
// the common token loop. False for an unknown profile or nothing read.
bool LoadMapObjectDesc(GMMRVActionClass& object, const char* profileName);

// The token loop over the parser's text: the object's keywords registered,
// every token offered to ParseDescToken, then FinishDesc's answer.
bool RunDescTokenLoop(GMMRVActionClass& object, ZP_PARSER& parser);

// The saved game's statement of one map object:
//   action_class_data <index> <hex> "<unique name>"{ <WriteData> }
// False (logged) for an object without a unique name.
bool WriteActionClassData(std::string& out, GMMRVActionClass& object, uint32_t index, bool network);
// Reads one statement after its "action_class_data" keyword: the object of
// that unique name among the scene's map objects reads its block. False
// (logged) when the name is not on the map.
bool ReadActionClassData(ZP_PARSER& parser, GMMRV_ARENA_SCENE& scene);
// The keywords the save blocks use, for a parser that reads them.
void RegisterActionClassSaveKeywords(ZP_PARSER& parser);
// Reads up to count item names of a save block's list (", "name"" each):
// the count is only a promise, so reading stops at the first entry the text
// does not hold. Names the item database knows are added to out, the others
// handed to unknown (with context). Answers how many entries were read.
int32_t ReadSavedItemNames(ZP_PARSER& parser, int32_t count, const gmMRVItemDatabase* database,
                           CDynamicArray<CString>& out, void (*unknown)(const char* name, const void* context),
                           const void* context);
