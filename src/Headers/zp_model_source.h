#pragma once
// What the geometry service needs of the mesh manager to turn a model file
// into scene objects: the model's mesh parts, nodes, camera tracks, particle
// flows and further parts, each with its name, placement and attributes. The
// mesh manager provides it; tests provide a fake model.

#include "kernel/math/zp_matrix.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_ATTRIBUTES;

struct ModelItem
{
    CString name;
    Vector3 position;
    Vector3 rotation;
    Matrix4 matrix;
    // Owned by the model source; null for none.
    const ZP_ATTRIBUTES* attributes = nullptr;
};

struct ModelRecord
{
    CDynamicArray<ModelItem> meshParts;
    CDynamicArray<ModelItem> nodes;
    CDynamicArray<ModelItem> cameraTracks;
    CDynamicArray<ModelItem> particleFlows;
    // Parts that the service's mesh tables list beside the model's own.
    CDynamicArray<ModelItem> furtherParts;
};

class ModelSource
{
public:
    virtual ~ModelSource() = default;
    // The model of a file, loaded when needed, with one more reference; null
    // when it cannot be provided.
    virtual const ModelRecord* AcquireModel(const char* fileName, int32_t flag) = 0;
    // Drops the reference AcquireModel added.
    virtual void ReleaseModel(const ModelRecord* model) = 0;
};

// The part binding of mesh objects, answered by GetInterface("mesh").
class MeshPartBinding
{
public:
    virtual ~MeshPartBinding() = default;
    // Stores file, part index and flag in the part slot and loads the part.
    virtual bool SetMeshPart(int32_t slot, const char* fileName, int32_t partIndex, int32_t flag) = 0;
};
constexpr const char* MESH_INTERFACE = "mesh";

// What groups, locators, camera tracks and particle flows take from the model
// they are made from, answered by GetInterface(MODEL_TARGET_INTERFACE).
class ModelLoadTarget
{
public:
    virtual ~ModelLoadTarget() = default;
    // Groups keep the model and the node index; locators the node's position
    // and matrix.
    virtual void TakeModelNode(const ModelRecord& model, int32_t nodeIndex) = 0;
    // Camera tracks read their keys, particle flows their data, from the file.
    virtual bool ReadModelData(const char* fileName, int32_t index) = 0;
};
constexpr const char* MODEL_TARGET_INTERFACE = "model target";
