#pragma once
// The purchase tasks: a computer unit walks to the nearest own town and pays
// there for the revival of its fallen party units, healing, a new party
// member or potions. Each owns a walk and a reservation of the side's gold;
// when both are done the task takes effect. The reservation node is shared
// with team building and the capital's tasks.

#include "game/ai/gmMRVLogicNode.h"

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

struct MRV_PLAYSIDE;
class MRVUNIT;

// The side whose turn it is (the running game's), or null.
MRV_PLAYSIDE* GetLogicActingSide();
// An integer setting of the settings files; fallback when none defines it.
int32_t LogicIntSetting(const char* name, int32_t fallback, bool* found = nullptr);
// Marks an object changed for the other machines of a network game (nothing
// outside one).
void MarkLogicObjectChanged(const ZPUID& objectId);
// Announces a unit the computer made for a party to the other machines of a
// network game. The game's network layer does not tell other machines of a
// new unit yet: the made unit and its leader are marked changed instead.
void MarkLogicTreeMade(MRVUNIT& made, MRVUNIT& leader);
// Announces a leader the computer hired with its new party (the leader and
// every party unit marked changed).
void AnnounceLogicParty(MRVUNIT& leader);

// Watches the reservations: a tool or test sees what they take and give back.
class LogicReservationObserver
{
public:
    virtual ~LogicReservationObserver() = default;
    virtual void OnReserve(const char* resource, int32_t amount) = 0;
    virtual void OnGiveBack(const char* resource, int32_t amount) = 0;
    // A team formed: its leader and what the whole team cost.
    virtual void OnTeam(MRVUNIT& leader, int32_t paid) { (void)leader, (void)paid; }
};

class MRVLOGICNODE_ALLOCRESOURCE : public MRVLOGICNODE
{
public:
    ~MRVLOGICNODE_ALLOCRESOURCE() override;
    // Takes the amount from the acting side's resource; false without a
    // name (the node then removes itself) or without an acting side.
    bool Request(const char* resource, int32_t amountWanted);
    int32_t Process() override;
    bool HasState(int32_t s) const override;
    // Makes the payment final: nothing is given back any more.
    void Reset() override;
    void DebugRender(LogicDebugPos& pos) override;

    CString resourceName;
    int32_t amount = 0;
    // What the side really gave (less than amount when it held less): only
    // this goes back when the reservation is dropped.
    int32_t taken = 0;
    // The side that paid, which gets it back.
    ZPUID payerId;

private:
    bool TryTake();
};

// The common part of the four purchase tasks.
class MRVLOGICNODE_PURCHASE : public MRVLOGICNODE
{
public:
    // Starts the walk to the nearest own town and the payment; false (the
    // task removed) when either cannot start.
    bool Init(const ZPUID& unit);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    bool GetUnit(ZPUID& outId) const override;

    ZPUID unitId;
    ZPUID townId;

protected:
    // The class's payment; false when it cannot be paid.
    virtual bool Pay(MRVUNIT& unit) = 0;
    virtual void TakeEffect(MRVUNIT& unit) = 0;
    // REVIVE and RECRUIT walk one hex short when the town's entrance is
    // not reached.
    virtual bool RetriesShort() const { return false; }
    // An ALLOCRESOURCE child requesting the gold; false when it fails.
    bool ReserveGold(int32_t price);
};

class MRVLOGICNODE_REVIVE final : public MRVLOGICNODE_PURCHASE
{
protected:
    bool Pay(MRVUNIT& unit) override;
    void TakeEffect(MRVUNIT& unit) override;
    bool RetriesShort() const override { return true; }
};

class MRVLOGICNODE_HEAL final : public MRVLOGICNODE_PURCHASE
{
public:
    MRVLOGICNODE_HEAL();
    int32_t healCost = 0;
    int32_t amount = 0;

protected:
    bool Pay(MRVUNIT& unit) override;
    void TakeEffect(MRVUNIT& unit) override;
};

class MRVLOGICNODE_RECRUIT final : public MRVLOGICNODE_PURCHASE
{
public:
    CString unitDescName;

protected:
    bool Pay(MRVUNIT& unit) override;
    void TakeEffect(MRVUNIT& unit) override;
    bool RetriesShort() const override { return true; }
};

class MRVLOGICNODE_RESUPLY final : public MRVLOGICNODE_PURCHASE
{
public:
    int32_t healPotions = -1;
    int32_t revivePotions = -1;
    int32_t price = -1;
    CString healPotionName = "potion_heal_medium";
    CString revivePotionName = "potion_resurrect_small";

protected:
    bool Pay(MRVUNIT& unit) override;
    void TakeEffect(MRVUNIT& unit) override;
};
