#pragma once
// What the batching meshes (offset, linked and merged meshes) need from the
// scene without depending on it: the geometry service installs the link when
// it starts and removes it when it stops; without one the meshes skip the
// scene's lights, colour every vertex white and resolve no objects.

#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class ZPMeshResource;

struct MeshSceneLink
{
    // The scene-lighting shader constants of the current draw.
    void (*setSceneLighting)(int32_t a, int32_t b) = nullptr;
    // The scene's light colour at a world point with a world normal.
    uint32_t (*lightColourAt)(const Vector3& point, const Vector3& normal) = nullptr;
    // The resource of a mesh reference (mesh id, part index), or null.
    ZPMeshResource* (*meshResource)(const int32_t ref[2]) = nullptr;
    // The resource of a mesh object's level-0 mesh, or null.
    ZPMeshResource* (*objectMesh)(const ZPUID& id) = nullptr;
    // The main light's direction; false without one.
    bool (*mainLight)(Vector3& direction) = nullptr;
    // The shadow pixel program the shadow-map pass draws with (a
    // ShaderProgram of the graphics service), or null.
    void* (*shadowPixelShader)() = nullptr;
    // One step of the loading indicator.
    void (*loadingStep)() = nullptr;
};

void SetMeshSceneLink(const MeshSceneLink* link);
const MeshSceneLink& GetMeshSceneLink();
