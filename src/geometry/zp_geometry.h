#pragma once
// ZP_GEOMETRY: the scene-geometry service. Created once by class name at
// start-up (phases 4 and 8), it owns every scene object through its object
// lists by ZPUID: creation by class name or numeric type, deletion, lookup by
// name and kind, suspension of subtrees, model instancing, the scene list
// entry points and the per-frame scene-list upkeep. Rendering joins it with
// the render passes.

#include "kernel/zp_mel.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "zp_igobject.h"

#include <cstdint>

class ModelSource;
struct ModelRecord;

// Builds the object of one row of the numeric type table; null when the
// object cannot be made.
using GoTypeConstructor = ZPIGObject* (*)(ZP_GEOMETRY* owner);

class ZP_GEOMETRY : public ZP_MEL_SERVICE
{
public:
    ZP_GEOMETRY();
    ~ZP_GEOMETRY() override;

    uint32_t GetFlags() override { return 25; }
    int32_t Process(int32_t phase) override;

    // Creation (by registered class name, by numeric type) and the registrars.
    bool CreateObject(const char* className, ZPUID& out, const char* objectName);
    bool CreateObjectByType(ZPUID& out, int32_t type, const char* objectName, ZPIGObject* object);
    bool CreateGameObjectByType(ZPUID& out, int32_t type, const char* objectName, ZPIGObject* object)
    {
        return CreateObjectByType(out, type, objectName, object);
    }
    const char* FirstRegistrar(int32_t& index);
    const char* RegistrarAt(int32_t& index);
    bool MergeRegistrarList(ZPGoClassRegistrar* chain);

    // The class of a row of the numeric type table, given by the subsystem
    // that brings it; a row without one is refused like an unknown type.
    static void SetTypeConstructor(int32_t type, GoTypeConstructor constructor);
    static GoTypeConstructor GetTypeConstructor(int32_t type);

    // Models, through the mesh manager's model records.
    void SetModelSource(ModelSource* source) { m_models = source; }
    ModelSource* GetModelSource() const { return m_models; }
    bool InstantiateModel(const char* fileName, CDynamicArray<ZPUID>& out, int32_t flag);
    // The array comes from the engine heap (MemFree); an array passed in is
    // freed first.
    bool LoadSceneFile(const char* fileName, int32_t& count, ZPUID*& array, int32_t flag);

    void DeleteObject(const ZPUID& id);
    bool FindObjectByName(ZPUID& out, uint32_t kind, const char* objectName);
    bool FindNextObjectOfKind(ZPUID& out, const ZPUID& after);
    bool SetObjectMeshPart(int32_t slot, const ZPUID& id, const char* fileName, int32_t partIndex, int32_t flag);
    int32_t ObjectCommand(const ZPUID& id, int32_t command, int32_t a, int32_t b);
    // The object's GetCommandValue with a message of the further arguments
    // (one type letter of the signature per argument).
    template <class... A>
    int32_t ObjectCommandValue(const ZPUID& id, int32_t code, const char* signature, const A&... args)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (!object)
            return 0;
        auto pack = PackMessage(signature, args...);
        MESSAGE message(pack.Args());
        return object->GetCommandValue(code, message);
    }
    void SuspendObject(const ZPUID& id, bool suspend);

    // The scene list.
    bool AddObjectToScene(ZPIGObject* object, int32_t group);
    void RemoveObjectFromScene(ZPIGObject* object, int32_t ignored);
    void MarkSubtreeChanged(const ZPUID& root);
    void FreeAllRenderData();

    // Queues a valid, active object for this frame's draw (once per frame
    // unless forced); the render passes draw the queue.
    void QueueObjectRender(const ZPUID& id, bool useTechnique, int32_t technique, bool force, bool ignoreVisibility,
                           bool withChildren);
    const CDynamicArray<ZPUID>& GetRenderQueue() const { return m_renderQueue; }
    void NextFrame() { ++m_frameCounter; }
    int32_t GetFrameCounter() const { return m_frameCounter; }

    // The object lists.
    HandleList allObjects;
    HandleList suspended;
    HandleList locators;
    HandleList skeletons;
    HandleList particleSystems;
    HandleList sounds;
    HandleList portals;
    HandleList octrees;
    HandleList cameraTracks;
    HandleList cameras;
    // The lights (kind 4) until the light manager keeps them.
    HandleList lights;

private:
    // The list kept for a kind beside the all-objects list, or null.
    HandleList* KindList(uint32_t kind);
    void DeleteCreated(const CDynamicArray<ZPUID>& created);
    bool MakeModelObject(ZPUID& out, int32_t type, const char* objectName, CDynamicArray<ZPUID>& created);
    bool MakeNodeObject(const ModelRecord& model, int32_t index, ZPUID& out, CDynamicArray<ZPUID>& created);

    ModelSource* m_models = nullptr;
    CDynamicArray<ZPUID> m_renderQueue;
    int32_t m_frameCounter = 0;
};
