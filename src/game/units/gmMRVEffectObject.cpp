// Effect instances (gmMRVEffectObject.h).
#include "game/units/gmMRVEffectObject.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

MRVEFFECTOBJECT::MRVEFFECTOBJECT()
{
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, 0);
}

MRVEFFECTOBJECT::~MRVEFFECTOBJECT()
{
    if (g_objectRegistry)
        g_objectRegistry->Remove(id);
}

bool MRVEFFECTOBJECT::Apply(RANDOM*, const MRVSKILL*, int32_t) { return false; }

MRVSTATSEFFECT::~MRVSTATSEFFECT()
{
    logText = CString();
    messageText = CString();
}
