#pragma once
// The hex map's seam to the game (kernel/zp_hooks.h), filled at start-up
// (src/main, InstallSubsystemHooks): the game core's state the map reads and
// the notices it sends. Without a game the map answers as a game at morning
// that hears nothing.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

// What the game tells of the map object on a cell, for its quest spot.
struct HexSpotObject
{
    bool shown = false;        // shown on the map
    bool offersSpots = false;  // its kind offers spots by itself
    bool hasItems = false;
    int32_t useState = 0;      // 1: usable now
    int32_t entranceCell = -1;
};

// What the game tells of a unit, for its spot.
struct HexSpotUnit
{
    bool removed = false;
    float transparency = 0.0f;
    bool inUnexploredHex = false;
    bool outOfSight = false;
    CString side;
    CString name;
    Vector3 position;
};

class HexmapGame
{
public:
    virtual ~HexmapGame() = default;
    // The map object behind the id, or false when there is none.
    virtual bool DescribeSpotObject(const ZPUID& /*mapObject*/, HexSpotObject& /*out*/) { return false; }
    // The unit behind the id, or false when there is none.
    virtual bool DescribeSpotUnit(const ZPUID& /*unit*/, HexSpotUnit& /*out*/) { return false; }
    // The time of day 0..3 (morning first).
    virtual int32_t GetTimeOfDay() = 0;
    // A notice to the game core ("UpdateMinimap" and the like).
    virtual void Notify(const char* name) = 0;
    // Whether the game core is drawing the world scene into its minimap
    // picture right now.
    virtual bool IsDrawingMinimap() { return false; }
    // Whether a battle arena is loading right now.
    virtual bool IsArenaLoading() { return false; }
    // The paint sets of the saved game being loaded, one byte per cell;
    // false when it keeps none.
    virtual bool GetSavedPaintSets(CDynamicArray<uint8_t>& /*out*/) { return false; }
};

// What the preview model of a unit record is made of: the name of its
// description, the description's first character scene, whether it always
// draws transparent, and its seven body-part scenes of level 0 (empty ones
// are left out).
struct HexUnitModelDesc
{
    static constexpr int32_t kBodyParts = 7;
    CString name;
    CString scene;
    bool forceTransparent = false;
    CString bodyParts[kBodyParts];
};

// The unit descriptions the map builds the preview models of its unit
// records from.
class HexUnitModelSource
{
public:
    virtual ~HexUnitModelSource() = default;
    // False when there is no description of that name.
    virtual bool DescribeUnitModel(const char* profile, HexUnitModelDesc& out) = 0;
    // Loads one body-part scene below the model, its objects linked to the
    // model's bones.
    virtual void LoadBodyPart(const char* scene, const ZPUID& model, int32_t part) = 0;
};

struct HexmapHooks
{
    HexmapGame* game = nullptr;
    // The unit descriptions of the running game; a map may be given its own.
    HexUnitModelSource* unitModels = nullptr;
};

const HexmapHooks& GetHexmapHooks();
void SetHexmapHooks(const HexmapHooks& hooks);

// The time of day by the hooked game, 0 without one.
int32_t HexmapTimeOfDay();
// Sends the notice to the hooked game, if any.
void HexmapNotify(const char* name);
