#pragma once
// Game-script verbs and "game load" lines that live in files of their own:
// each file links a static record into one of the two lists below, and
// "zptool game" offers each verb of a script to them after its own verbs,
// and prints their lines after its own on "game load".

#include "kernel/math/zp_vector.h"

#include <functional>
#include <string>
#include <vector>

class ZPHexmap;
class GMMRVActionClass;
class GMMRV_ARENA_SCENE;
class GMMRVCORE;

struct GameVerbContext
{
    GMMRV_ARENA_SCENE& scene;
    GMMRVCORE& core;
};

// Takes the verb (w[0]) or leaves it: true when it took it, with error
// empty when it ran, else why not.
using GameVerbHandler = bool (*)(GameVerbContext& context, const std::vector<std::string>& w, std::string& error);
// Prints the lines of a started mission.
using GameLoadPrinter = void (*)(GMMRV_ARENA_SCENE& scene);

struct GameVerbRecord
{
    explicit GameVerbRecord(GameVerbHandler handler);
    GameVerbHandler handler;
    GameVerbRecord* next;
};

// Printers run in ascending order (towns before map objects).
struct GameLoadPrinterRecord
{
    GameLoadPrinterRecord(int order, GameLoadPrinter printer);
    int order;
    GameLoadPrinter printer;
    GameLoadPrinterRecord* next;
};

// A map object of the action-class type made on the scene's hex (-1: none)
// with a map-object profile: the "object" line of the game scripts. Empty
// when it was made, else why not; made receives the object.
std::string GameToolAddObject(GMMRV_ARENA_SCENE& scene, const char* typeName, const char* profileName, int32_t hex,
                              GMMRVActionClass** made = nullptr);

// A map object by the name a script's "object" line gave it, else by its
// unique name; null when none.
GMMRVActionClass* FindGameScriptObject(GMMRV_ARENA_SCENE& scene, const std::string& name);

bool RunGameVerbRecords(GameVerbContext& context, const std::vector<std::string>& w, std::string& error);
void RunGameLoadPrinters(GMMRV_ARENA_SCENE& scene);
// Starts a script: the verb files forget what the last script named.
void ResetGameVerbState();
using GameVerbReset = void (*)();
struct GameVerbResetRecord
{
    explicit GameVerbResetRecord(GameVerbReset reset);
    GameVerbReset reset;
    GameVerbResetRecord* next;
};

// The arena's turn queue in list order: "NAME:INITIATIVE:CYCLE ...", "-"
// for none.
std::string GameQueueText(GMMRV_ARENA_SCENE& arena);

// Deletes the units of the battle arena's list and the morph copies the
// script made (a reverted copy has left the list).
void DeleteGameArenaUnits(GMMRV_ARENA_SCENE& arena);

// The camera of a shot that names none: the whole map from the south,
// raised above its middle and looking down at it.
void DefaultGameCamera(const ZPHexmap& map, Vector3& eye, Vector3& target);

struct UnitsOptions;
// A mission started on a fresh core (as "game load" starts it), then fn over
// that core; fn's result, 1 when the mission does not start.
int WithGameMission(const UnitsOptions& options, const std::string& mission,
                    const std::function<int(GMMRVCORE&)>& fn);
// The shot's battle: the world map hidden, the arena file loaded for the two
// leaders of the started mission (the battle stream seeded with 1), the
// attacker active and the cell markers shown with the cursor on cursorHex
// (-1 none); null (after a message) when it cannot be loaded.
GMMRV_ARENA_SCENE* StartArenaShot(GMMRVCORE& core, const std::string& arenaFile, const std::string& attacker,
                                  const std::string& defender, int32_t cursorHex);

// Runs fn with a trace on the core that prints every request it receives
// while fn runs: "core <Operation> <args>", a screen call as
// "core ShowInterface SCREEN", "core CloseAllInterfaces" or
// "core SendInterfaceMessage SCREEN FORMAT VALUES", a summon as
// "summon "PROFILE" side "SIDE" hex H".
void WithPrintedCoreRequests(GMMRVCORE& core, const std::function<void()>& fn);
