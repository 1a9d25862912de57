#pragma once
// ZPXShaderClass: a material ("xshader class"), the strategy that draws one
// mesh part of a scene object. One instance per class lives in the graphics
// service's registry; scene objects only point at it (they never own it).
// The operations keep their slot order: material classes override by slot.

#include "kernel/zp_string.h"

class ZP_ATTRIBUTES;
class ZPMeshPart;
struct GeometryNodeRecord;

class ZPXShaderClass
{
public:
    ZPXShaderClass() : name("xshader"), description("base xshader class") {}
    virtual ~ZPXShaderClass() = default;
    ZPXShaderClass(const ZPXShaderClass&) = delete;
    ZPXShaderClass& operator=(const ZPXShaderClass&) = delete;

    // Asks the owner to release this material; classes with device resources
    // release them first. Nothing without an owner.
    virtual void Release() {}
    virtual const char* GetName()
    {
        name.MakeUnique();
        return name.GetText();
    }
    virtual const char* GetDescription()
    {
        description.MakeUnique();
        return description.GetText();
    }
    virtual void SetName(const char* text) { name = text ? text : ""; }
    virtual void SetDescription(const char* text) { description = text ? text : ""; }
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    // Acquires the class's device resources once, at registration.
    virtual bool Init() { return true; }
    virtual void Render(ZPMeshPart* /*meshPart*/, GeometryNodeRecord* /*drawRecord*/) {}
    virtual void Begin(GeometryNodeRecord* /*drawRecord*/, bool /*worldMap*/) {}
    virtual void End() {}
    virtual void Process() {}
    virtual void SetParams(ZP_ATTRIBUTES* /*attributes*/) {}
    virtual bool IsTransparent() { return false; }
    virtual bool IsReflective() { return false; }

    void* owner = nullptr;
    CString name;
    CString description;
};
