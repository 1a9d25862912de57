#pragma once
// Until the particle, sound and movie objects come: the small faces that the
// geometry service's object update asks of them. An object offers one through
// GetInterface by the name beside it.

#include "kernel/math/zp_vector.h"

class ZPIGObject;

// "ZPParticleSystem": whether a particle system (kind 10) has played out.
class ZPParticleSystemState
{
public:
    virtual ~ZPParticleSystemState() = default;
    virtual bool IsFinished() = 0;
};

// "ZPSoundEmitter": a sound emitter (kind 11) attenuated by distance.
class ZPSoundEmitter
{
public:
    virtual ~ZPSoundEmitter() = default;
    virtual void EditSoundTrack(const Vector3& cameraPosition) = 0;
};

class ZPGoSound
{
public:
    // The emitter's distance attenuation against the camera eye; nothing for
    // an object that is not an emitter.
    static void EditSoundTrack(ZPIGObject* object, const Vector3& cameraPosition);
};

