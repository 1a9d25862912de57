#pragma once
// The start shared by the block readers of the effects that build their
// meshes through the geometry service (shock wave, sphere, light shade).

#include <cstdint>

class ZP_GEOMETRY;

// True with a geometry service; without one the reader cannot go on: the
// failed check (sourceName, line) is logged twice through the kernel, then
// "no geometry service", and false comes back.
bool EffectHasGeometryToRead(const ZP_GEOMETRY* owner, const char* sourceName, int32_t line);
