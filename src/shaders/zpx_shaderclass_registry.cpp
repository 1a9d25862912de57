// The material registry: the classes in their registration order.

#include "shaders/zpx_shaderclass_registry.h"

#include "Headers/zpx_shaderclass.h"
#include "kernel/zp_attr.h"
#include "shaders/zpx_effect.h"
#include "shaders/zpx_simple_materials.h"
#include "shaders/zpx_water.h"

#include <strings.h>

ZPXShaderClass* MakeMaterialClass(int32_t order)
{
    switch (order)
    {
    case 0:
        return new ZPXShaderClass();
    case 1:
        return new ZPXShaderTdif();
    case 2:
        return new ZPXShaderEffect();
    case 3:
        return new ZPXShaderDifract();
    case 4:
        return new ZPXShaderAlphaByNormal();
    case 5:
        return new ZPXShaderFragment();
    case 6:
        return new ZPXShaderGlowAlpha();
    case 7:
        return new ZPXShaderWater();
    case 8:
        return new ZPXShaderDeath();
    case 9:
        return new ZPXShaderPlanarLm();
    case 10:
        return new ZPXShaderBlock();
    default:
        return nullptr;
    }
}

ZPXShaderClassRegistry::~ZPXShaderClassRegistry() { Clear(); }

bool ZPXShaderClassRegistry::Register(ZPXShaderClass* material)
{
    if (!material)
        return false;
    if (!material->Init())
    {
        delete material;
        return false;
    }
    m_classes.Add(material);
    return true;
}

bool ZPXShaderClassRegistry::RegisterAll()
{
    for (int32_t order = 0; order < MATERIAL_CLASS_COUNT; ++order)
        Register(MakeMaterialClass(order));
    return true;
}

ZPXShaderClass* ZPXShaderClassRegistry::Find(const char* name) const
{
    if (!name)
        return nullptr;
    for (ZPXShaderClass* material : m_classes)
        if (material && strcasecmp(material->GetName(), name) == 0)
            return material;
    return nullptr;
}

ZPXShaderClass* ZPXShaderClassRegistry::GetAt(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= m_classes.GetCount())
        return nullptr;
    return m_classes[uint32_t(index)];
}

void ZPXShaderClassRegistry::ProcessAll()
{
    for (ZPXShaderClass* material : m_classes)
        if (material)
            material->Process();
}

void ZPXShaderClassRegistry::Clear()
{
    for (ZPXShaderClass* material : m_classes)
        delete material;
    m_classes.RemoveAll();
}
