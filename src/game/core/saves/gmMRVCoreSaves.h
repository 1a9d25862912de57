#pragma once
// The core's saved games: the save text written from the running game and
// read back into it (with its up-front check), the quick save and load, the
// automatic save, and a running battle in the save, restored once its arena
// is loaded. The core owns one (GMMRVCORE::Saves()).
//
// Files: gmMRVSaveGame.cpp (writing), gmMRVLoadGame.cpp (the keywords, the
// check, reading), gmMRVQuickSave.cpp (quick and automatic saves),
// gmMRVArenaSave.cpp (the battle in the save), gmMRVSaveInfo (the headers
// of saved games and mission scenes), gmMRVSaveLists (the save lists).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GMMRVCORE;
class MRVUNIT;
class ZPHexmap;
class ZP_PARSER;
struct MRV_PLAYSIDE;

class CoreSaves
{
public:
    explicit CoreSaves(GMMRVCORE& core);
    CoreSaves(const CoreSaves&) = delete;
    CoreSaves& operator=(const CoreSaves&) = delete;

    // --- Saved games (gmMRVSaveGame.cpp, gmMRVLoadGame.cpp, gmMRVQuickSave.cpp) ---
    // The save text's 137 keywords (ids from 50, token names "LOADGAME_...").
    static void LoadGameParserInit(ZP_PARSER& parser);
    static uint32_t LoadGameKeywordCount();
    // Appends the whole save text; false (logged) without a world hex map.
    bool SaveGameToBuffer(std::string& out, const char* iconPath, bool network);
    // The save text to "<path>.tmp", flushed and renamed over path, then the
    // thumbnail (".t") the same way. A failed write keeps the old files.
    bool SaveGameToFile(const char* path);
    // The up-front check of a save text, read as the loader reads it: every
    // block's count against the bytes left, "scene_name" and
    // "hexmappaintset" before anything that needs the started map, braces
    // and unit blocks closed and nested no deeper than the loader reads
    // them, and the end mark ("save_end;") as the last statement. A text it
    // passes is one the loader reads to its end. False with the reason.
    static bool CheckSaveText(const char* text, size_t length, std::string& reason);
    // Applies a save text; a text the check refuses changes nothing
    // ("'%s' : damaged save").
    bool LoadGame(const char* text, size_t length, const char* name, bool networkState);
    // Reads a save file through the file service and loads it (LoadGame);
    // false for a missing, unreadable or refused file.
    bool StartLoadGame(const char* saveFile);
    bool GetSavedPaintSets(CDynamicArray<uint8_t>& out) const;
    void ApplySideVision(MRV_PLAYSIDE* side);
    void QuickSave();
    void AskQuickLoad();
    void QuickLoad();
    bool SaveIfAutoSaveOn(const char* name);
    static void GetQuickSavePath(CString& out);
    // The statement text of the last status line shown by the saves.
    const CString& GetSaveStatusText() const { return saveStatusText; }
    // A quick save's or load's text kept and shown in the status line.
    void ShowSaveStatus(const char* text);
    // The context value name that carries a quest's hold index, run serial
    // and exact hold delay and timer in saved games.
    static constexpr const char* kQuestHoldValueName = "hold state";

    // --- A running battle in the save (gmMRVArenaSave.cpp) ---
    // What the arena block restores; the arena itself is loaded later by the
    // frame update, which then applies the deferred statements.
    struct ArenaSaveUnit
    {
        ZPUID id;
        int32_t hex = -1;
        float facing = 0.0f;
    };
    struct ArenaSaveRecord
    {
        CString arenaFile;
        int32_t mapNode = -1;
        float timeScale = 1.0f;
        bool storyBattle = false;
        bool duelBattle = false;
        ZPUID leader;
        ZPUID enemyLeader;
        ZPUID garrisonLeader;
        ZPUID activeUnit;
        ZPUID town;
        ZPUID actionClass;
        CString actionClassText;
        CString retreatText;
        int32_t retreatNumber = -1;
        int32_t battleMode = 0;
        int32_t bannersTurn = 0;
        bool bannersFlag = false;
        CString playerBannerSide;
        CString enemyBannerSide;
        std::vector<ArenaSaveUnit> units;
        std::vector<std::array<int32_t, 4>> objects;
        std::vector<std::pair<CString, int32_t>> battleExp;
        // The units made for the battle (not on the world map): the arena
        // takes them when it loads.
        std::vector<ZPUID> extraUnits;
    };
    // Deletes the battle's own units that no arena took.
    void ReleaseArenaSaveUnits();
    // The battle of a loaded save back in the arena: its field, its units on
    // their saved hexes, then its deferred statements; false (back on the
    // world map) when it cannot be restored.
    bool LoadArena();
    // After "arena_battle" and "{": false when the battle cannot be restored.
    bool LoadArenaGame(ZP_PARSER& parser);
    // Applies the deferred statements once the arena is loaded; true when
    // there is nothing to apply.
    bool LoadGameFromBuffer();
    const ArenaSaveRecord& GetArenaSaveRecord() const { return arenaSave; }

private:
    // A loaded neutral unit on the hex of a map object without a guard
    // becomes its guard (LoadGame).
    void KeepSavedGuard(MRVUNIT& unit);
    // The restored battle's units put in arena mode with their action
    // states, targets and paths cleared; a unit without hit points lies dead
    // off the field.
    void PrepareRestoredArenaUnits();
    void WriteArenaBattle(std::string& out, bool network);
    // Saved-game statements: the map's object type table with every cell's
    // object rotation and type; the world-map camera's target, the quest
    // counters and the mission lists.
    void WriteMapObjectTables(std::string& out, const ZPHexmap& map) const;
    // The quests' statements: data, cycle, context values, hold.
    static void WriteQuestStatements(std::string& out, ZPHexmap& map);
    void WriteCameraAndMissionState(std::string& out, const ZPHexmap& map) const;
    // A saved "hexmap_angles" (objects false) or "hexmap_objects" block put
    // into the world map's cells; the objects' numbers go through the saved
    // type table.
    void ApplySavedCellBlock(bool objects, const std::string& bytes, const CDynamicArray<int32_t>& decodeTable);
    bool ReadArenaBlock(ZP_PARSER& parser);
    // Copies the current statement (keyword already read) into the deferred
    // text; false when the text ends before its ";".
    bool CollectDeferredStatement(ZP_PARSER& parser);
    // The unit of that unique id on the world map (party members included),
    // then among the extra units and their parties.
    bool FindUnitByName(const char* uniqueId, const std::vector<ZPUID>& extra, ZPUID& out) const;

    GMMRVCORE& core;
    // What the save-game loader keeps between its statements.
    CDynamicArray<uint8_t> savedPaintSets;
    CString saveStatusText;
    CString deferredArenaStatements;
    ArenaSaveRecord arenaSave;
};
