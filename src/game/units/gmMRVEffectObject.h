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
    virtual void ShowMessages() {}
    virtual void OnRemove() {}
    virtual bool Tick() { return false; }
    virtual bool Expire() { return false; }
    virtual void StopFx() {}
    virtual bool Query() { return false; }

    ZPUID id;
    int32_t remaining = 0;
    const MRVEFFECT* profile = nullptr;
    ZPUID target;
    ZPUID caster;
    ZPUID sourceSide;
};

class MRVSTATSEFFECT : public MRVEFFECTOBJECT
{
public:
    MRVSTATSEFFECT() = default;
    ~MRVSTATSEFFECT() override;

    ZPUID fxGroup;
    CString logText;
    CString messageText;
    uint32_t messageColour = 0;
};
