#pragma once
// Map objects that give something to the unit that takes them: an item
// pile hands over its items, a resource heap adds its resource to the
// unit's side, an effect object puts its rule effect on the unit.

#include "game/scene/gmMRVActionClass.h"

#include <string>

// An item pile (kind 2, "item"): taken on the step onto it, then removed.
class MRVAC_ITEM : public GMMRVActionClass
{
public:
    MRVAC_ITEM();

    bool Init(const char* profileName, const Vector3& where) override;
    bool Use(MRVUNIT* unit) override;
    bool CanEnterHex(MRVUNIT* unit, int32_t hex) override;
    bool OnUnitStep(MRVUNIT* unit) override;
    bool IsRemovedAfterUse() override { return true; }
    bool ActsOnStep() override { return true; }
    bool CanUnitUse(MRVUNIT*) override { return true; }
    bool IsTaken() override { return taken; }
    void SetTaken() override { taken = true; }
    bool IsUsable(const char*) override { return true; }

    // A pile marked taken ("ac_loot") is the only one a computer side's
    // unit acts on.
    bool taken = false;

private:
    // The side counts the item and the peers are told.
    void CountAndTell(MRVUNIT& unit);
};

// A resource heap (kind 11, "heap_resource"): gathered on the step onto it.
class MRVAC_HEAPRESOURCE : public GMMRVActionClass
{
public:
    MRVAC_HEAPRESOURCE();

    bool Init(const char* profileName, const Vector3& where) override;
    bool Use(MRVUNIT* unit) override;
    bool CanEnterHex(MRVUNIT* unit, int32_t hex) override;
    bool OnUnitStep(MRVUNIT* unit) override;
    bool IsRemovedAfterUse() override { return true; }
    bool ActsOnStep() override { return true; }
    bool CanUnitUse(MRVUNIT*) override { return true; }
    // The other machines of a network game play the start effect only.
    void ApplyToUnit(MRVUNIT* unit) override;
    bool IsUsable(const char*) override { return true; }

    void Gather(MRVUNIT& unit);
};

// An effect object (kind 1, "object"): its use applies the profile's game
// effect; it stays and follows the use cycle.
class MRVAC_OBJECT : public GMMRVActionClass
{
public:
    MRVAC_OBJECT();

    bool Init(const char* profileName, const Vector3& where) override;
    bool Use(MRVUNIT* unit) override;
    bool CanEnterHex(MRVUNIT*, int32_t) override { return true; }
    bool OnUnitStep(MRVUNIT*) override { return false; }
    // A plain pile of a map cell's items (no profile) goes once it is
    // emptied; an effect object stays.
    bool IsRemovedAfterUse() override { return IsPlainPile() && items.IsEmpty(); }
    bool ActsOnStep() override { return false; }
    bool CanUnitUse(MRVUNIT* unit) override;
    void ApplyToUnit(MRVUNIT* unit) override;

    // Made by the scene for the items a map cell carries: no profile, so
    // no use cycle and no effect of its own.
    bool IsPlainPile() const { return plainPile && profile == nullptr; }
    bool plainPile = false;
    bool ApplyGameEffect(MRVUNIT* unit);
    // Whether the profile's game effect is a buff.
    bool HasBuffEffect() const;
};

// Whether the unit stands on the object: its hex is the object's main hex
// or one of its covered hexes.
bool IsUnitOnObject(const MRVUNIT& unit, const GMMRVActionClass& object);

// The popup text of a profile: the format with the amount when it holds
// exactly one "%d" conversion (or none); any other conversion makes the
// text shown as it stands (logged), never handed to a format function.
std::string FormatPopupAmount(const char* format, int32_t amount);
