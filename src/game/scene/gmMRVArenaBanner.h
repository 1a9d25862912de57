#pragma once
// ArenaBanner: one side's battle banner on the arena. A scene group with an
// animated skeleton on a hex that, at the start of the battle and of each of
// its side's turns, plays "Attack" and on the animation's events casts its
// FX, applies effects to units, lays effects on hexes that take hold when
// their FX strikes, summons a wall of units or teleports units.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "scene/zp_message_receiver.h"

#include <cstdint>
#include <string>

struct BannerAction;
struct BannerDesc;
struct MRVITEM;
class GMMRV_ARENA_SCENE;
class MRVUNIT;
class ZP_PARSER;

// One hex effect of a banner: where, when, its FX scene and effect.
struct BannerFieldEffect
{
    int32_t hex = -1;
    float delay = 0.0f;
    bool done = false;
    CString fxScene;
    CString effect;
    ZPUID fxObject;
};

class ArenaBanner : public CMessageReceiver
{
public:
    // A bare banner record without a scene (tests and the hex queries).
    ArenaBanner() = default;
    ArenaBanner(GMMRV_ARENA_SCENE* scene, const MRVITEM* item, int32_t hex, const Vector3& position,
                const ZPUID& parentGroup, const char* sideName);
    ~ArenaBanner() override;

    int32_t OnMessage(const char* eventName, const ZPUID* sender, MESSAGE& message) override;
    const ZPUID* GetReceiverRecord() override { return &id; }

    // Kind 1 the start actions, 0 the turn actions; false when the banner
    // is disabled, has no definition or no action of that kind.
    bool StartTurnAction(int32_t kind);
    void Update(float dt);
    void PlayCastFx();
    void ExecuteActions();
    // The hex records of the actions of that kind, each with a new delay.
    void PrepareFieldEffects(int32_t kind);
    void StrikeFieldEffects(const ZPUID& sender);
    void ListFieldEffects(CDynamicArray<int32_t>& hexes, CDynamicArray<CString>& effects) const;
    void ClearFieldEffects();
    // Busy while acting and an animation, a field effect or an FX is pending.
    bool IsBusy() const;
    // The save block "arena_banner" (header, "{", field hexes, "}").
    void Write(std::string& out) const;
    // The block from "{" on; false when "{" is missing or the text ends
    // before "}". Reads at most the records the block holds.
    bool Read(ZP_PARSER& parser);

    // What a summon and a teleport did, for tools and tests.
    struct Trace
    {
        virtual ~Trace() = default;
        virtual void Summon(const char* profile, const char* side, int32_t hex) = 0;
        virtual void Teleport(const MRVUNIT& unit, int32_t from, int32_t to) = 0;
    };
    static Trace* s_trace;

    void SummonWall(const BannerAction& action);
    void TeleportUnits(const BannerAction& action);

    // --- Fields ---
    const BannerDesc* desc = nullptr;
    GMMRV_ARENA_SCENE* scene = nullptr;
    int32_t hex = -1;
    ZPUID id;
    ZPUID groupId;
    ZPUID skeletonId;
    Vector3 position;
    CString side;
    CString item;
    bool acting = false;
    bool attackPlaying = false;
    uint8_t actionKind = 0;
    bool disabled = false;
    bool fieldPending = false;
    CDynamicArray<BannerFieldEffect> fieldEffects;
    CDynamicArray<ZPUID> fxObjects;
    float fieldTimer = -1.0f;

private:
    void BuildModel(const ZPUID& parentGroup);
    void MarkCells(bool on);
    int32_t DrawDelayMs();
    void CollectFreeCells(CDynamicArray<int32_t>& out, bool countOccupied) const;
};
