#pragma once
// ZPFragment: a fragment class of the fragment-shader library. It names the
// HLSL fragments ("fsh_...") it adds to a vertex program for one lighting
// and skinning case and sets its shader constants when a part is drawn. One
// instance per class, made through its ZPFragmentRegistrar when the graphics
// service starts.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZPFragmentComposition;
class ZPMeshPart;
struct GeometryNodeRecord;

// One case of a composition.
struct ZPFragmentRequirements
{
    int32_t Weights = 0;
    int32_t DirLights = 0;
    int32_t PointLights = 0;
    uint8_t NeedsNormal = 0;
    uint8_t NeedsTangentFrame = 0;
};

class ZPFragment
{
public:
    virtual int32_t GetId() { return 0; }
    virtual ~ZPFragment() = default;
    virtual void Configure(ZPFragmentRequirements& /*requirements*/) {}
    virtual void AddFragmentNames(CDynamicArray<CString>& /*names*/, const ZPFragmentRequirements& /*requirements*/) {}
    virtual void SetConstants(const ZPFragmentRequirements& /*requirements*/, ZPMeshPart* /*part*/,
                              GeometryNodeRecord* /*object*/)
    {
    }
    virtual const char* GetName() { return "noname"; }
    virtual bool Property6() { return true; }
    virtual bool Property7() { return true; }
    virtual bool Property8() { return false; }
    virtual bool Property9() { return false; }

    ZPFragmentComposition* Owner = nullptr;
};

// The list of fragment classes: each registrar puts itself at the head at
// program start; the graphics service makes and destroys the instances.
class ZPFragmentRegistrar
{
public:
    using Factory = ZPFragment* (*)();
    explicit ZPFragmentRegistrar(Factory create);

    static ZPFragmentRegistrar* First();
    ZPFragmentRegistrar* Next() const { return m_next; }
    ZPFragment* Instance() const { return m_instance; }
    // Makes the instance of every class on the list that has none; the
    // instances go at the DestroyAll that matches the first CreateAll.
    static void CreateAll();
    static void DestroyAll();

private:
    Factory m_create;
    ZPFragmentRegistrar* m_next = nullptr;
    ZPFragment* m_instance = nullptr;
};

// The fragment names a transform adds for the case; none above 4 weights.
void AddTransformNames(CDynamicArray<CString>& names, const ZPFragmentRequirements& requirements);
