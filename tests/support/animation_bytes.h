#pragma once
// Little-endian bytes of an animation file, written field by field, for the
// tests that build animation files in memory.

#include "mesh/zp_animation.h"

#include <cstdint>
#include <cstring>
#include <string>

struct AnimationBytes
{
    std::string data;

    AnimationBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    AnimationBytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    AnimationBytes& Name(const std::string& name)
    {
        data += name;
        data.push_back('\0');
        return *this;
    }
    // A key: rotation x, y, z, w, then position x, y, z.
    AnimationBytes& Key(const TrackKey& k)
    {
        return F32(k.rotation.x).F32(k.rotation.y).F32(k.rotation.z).F32(k.rotation.w).F32(k.position.x)
            .F32(k.position.y).F32(k.position.z);
    }
    AnimationBytes& Chunk(uint32_t id, const AnimationBytes& body)
    {
        U32(id).U32(uint32_t(body.data.size()));
        data += body.data;
        return *this;
    }
};
