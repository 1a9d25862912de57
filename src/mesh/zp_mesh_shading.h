#pragma once
// How compiled meshes reach the shader library (the xshader manager, the
// fragment table and the texture sets) without depending on it: the library
// installs the link before start-up; without it meshes draw no xshader and
// no fragment shader.

#include "kernel/math/zp_matrix.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class ZPMeshPart;
struct GeometryNodeRecord;
struct ZPXShaderParams;

struct MeshShadingLink
{
    // A handle of the named xshader (the manager's acquire) and whether the
    // xshader of a handle blends with alpha.
    ZPUID (*loadXShader)(const char* name) = nullptr;
    bool (*xshaderBlends)(const ZPUID& id) = nullptr;
    void (*releaseXShader)(ZPUID& id) = nullptr;
    void (*beginXShader)(const ZPUID& id, const ZPXShaderParams& params, GeometryNodeRecord* record) = nullptr;
    void (*endXShader)(const ZPUID& id) = nullptr;
    // The manager's object matrix and its current bone matrices.
    void (*setObjectMatrix)(const Matrix4& matrix) = nullptr;
    bool (*getObjectMatrix)(Matrix4& out) = nullptr;
    void (*setBoneMatrices)(const Matrix4* matrices, uint32_t count) = nullptr;
    const Matrix4* (*getDrawValues)(uint32_t& count) = nullptr;
    // The index of a fragment composition in the service's table (loaded on
    // first use), and the draw of a part through the composition of an
    // index (the table's default one past the end).
    int32_t (*fragmentIndex)(const char* name) = nullptr;
    void (*drawFragment)(int32_t index, ZPMeshPart* part, GeometryNodeRecord* record) = nullptr;
    // Texture sets: the one a valid id names (or null), its texture count,
    // and the load of its extension texture.
    void* (*resolveTextureSet)(const ZPUID& id) = nullptr;
    int32_t (*textureSetCount)(void* set) = nullptr;
    void (*loadExtensionTextures)(void* set) = nullptr;
};

void SetMeshShadingLink(const MeshShadingLink* link);
const MeshShadingLink& GetMeshShadingLink();
