#pragma once
// The small faces that the geometry service's object update asks of the
// particle and sound objects (which live above it). An object offers one
// through GetInterface by the name beside it.

#include "kernel/math/zp_vector.h"

class ZPIGObject;

// "ZPParticleSystem": whether a particle system (kind 10) has played out.
class ZPParticleSystemState
{
public:
    virtual ~ZPParticleSystemState() = default;
    virtual bool IsFinished() = 0;
};

// "ZPSoundEmitter": a sound emitter (kind 11) heard from the listener (the
// camera eye) every frame.
class ZPSoundEmitter
{
public:
    virtual ~ZPSoundEmitter() = default;
    virtual void UpdateFromListener(const Vector3& listenerPosition) = 0;
};

// The emitter's update against the camera eye; nothing for an object that is
// not an emitter.
void UpdateSoundEmitter(ZPIGObject* object, const Vector3& cameraPosition);

