#pragma once
// Effect instances: one profile bound to one target unit with the remaining
// duration. MRVSTATSEFFECT is the only instance class; applying it to a unit
// and its turn steps come with the unit code.

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class RANDOM;
struct MRVEFFECT;
struct MRVSKILL;

class MRVEFFECTOBJECT
{
public:
    // Registers its id with the kernel under kind tag 0.
    MRVEFFECTOBJECT();
    virtual ~MRVEFFECTOBJECT();
    MRVEFFECTOBJECT(const MRVEFFECTOBJECT&) = delete;
    MRVEFFECTOBJECT& operator=(const MRVEFFECTOBJECT&) = delete;

    virtual bool Apply(RANDOM* stream, const MRVSKILL* skill, int32_t sourceHex);
    virtual void PlayFx() {}
    virtual void ShowMessages(const float* /*position*/) {}
    virtual void OnRemove() {}
    virtual bool Tick() { return false; }
    virtual bool Expire() { return false; }
    virtual void StopFx() {}
    virtual bool Query() { return false; }

    // The live instance behind an id, else null (other objects share the
    // kind tag, so the registry alone does not say).
    static MRVEFFECTOBJECT* FromId(const ZPUID& effectId);

    ZPUID id;
    int32_t remaining = 0;
    const MRVEFFECT* profile = nullptr;
    ZPUID target;
    ZPUID caster;
    ZPUID sourceSide;
    // The race name of the side the effect comes from.
    CString sourceSideName;
};

class MRVSTATSEFFECT : public MRVEFFECTOBJECT
{
public:
    MRVSTATSEFFECT() = default;
    ~MRVSTATSEFFECT() override;

    static MRVSTATSEFFECT* FromId(const ZPUID& effectId);
    // The immediate actions of the profile on the target; true when it
    // changed the target (or the profile changes stats).
    bool Apply(RANDOM* stream, const MRVSKILL* skill, int32_t sourceHex) override;
    void PlayFx() override;
    // The floating text at a world position and, in the arena, the log
    // line; nothing off the arena over a world-map hex the fog hides.
    void ShowMessages(const float* position) override;
    void OnRemove() override;
    bool Tick() override;
    bool Expire() override;
    void StopFx() override;

    ZPUID fxGroup;
    CString logText;
    CString messageText;
    uint32_t messageColour = 0;
};
