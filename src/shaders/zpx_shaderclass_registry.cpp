// The material registry and the material classes' names, descriptions and
// parameter defaults; their drawing lives with each class.

#include "shaders/zpx_shaderclass_registry.h"

#include "Headers/zpx_shaderclass.h"
#include "kernel/zp_attr.h"

#include <strings.h>

namespace {

// A material class known by its name and description, with the parameter
// defaults SetParams writes; the drawing classes derive from it.
class NamedMaterial : public ZPXShaderClass
{
public:
    NamedMaterial(const char* className, const char* text)
    {
        SetName(className);
        SetDescription(text);
    }
};

class TdifMaterial : public NamedMaterial
{
public:
    TdifMaterial() : NamedMaterial("xshader_tdif", "xshader for object with diffuse texture and color") {}
    void SetParams(ZP_ATTRIBUTES* attributes) override
    {
        if (attributes)
            attributes->Clear();
    }
};

class DxEffectMaterial : public NamedMaterial
{
public:
    DxEffectMaterial() : NamedMaterial("xshader_dxeffect", "xshader for object with dx effect") {}
    void SetParams(ZP_ATTRIBUTES* attributes) override
    {
        if (!attributes)
            return;
        attributes->Clear();
        attributes->SetString("effect", "test");
        attributes->SetString("technique", "");
        attributes->SetString("bones", "0");
    }
};

// The descriptions of these two are kept in their Windows-1251 bytes.
class DifractMaterial : public NamedMaterial
{
public:
    DifractMaterial()
        : NamedMaterial("xshader_difract", "xshader \xe8\xf1\xea\xe0\xe6\xe0\xfe\xf9\xe8\xe9\x20\xea\xe0\xf0\xf2"
                                           "\xe8\xed\xea\xf3\x20\xef\xee\x20\xed\xe0\xf0\xec\xe0\xeb\xff\xec\x20"
                                           "\xee\xe1\xfa\xe5\xea\xf2\xe0")
    {
    }
    // Keeps what the list holds already.
    void SetParams(ZP_ATTRIBUTES* attributes) override
    {
        if (!attributes)
            return;
        attributes->SetString("dif_k", "0.03");
        attributes->SetString("dif_type", "normal");
        attributes->SetString("r", "255");
        attributes->SetString("g", "255");
        attributes->SetString("b", "255");
    }
};

class AlphaByNormalMaterial : public NamedMaterial
{
public:
    AlphaByNormalMaterial()
        : NamedMaterial("xshader_alphabynormal",
                        "xshader \xe2\xfb\xf1\xf2\xe0\xe2\xeb\xff\xfe\xf9\xe8\xe9\x20\xef\xf0\xee\xe7\xf0\xe0\xf7"
                        "\xed\xee\xf1\xf2\xe8\x20\xef\xee\x20\xed\xee\xf0\xec\xe0\xeb\xff\xec\x20\xe2\x20\xef\xf0"
                        "\xee\xf1\xf2\xf0\xe0\xed\xf1\xf2\xe2\xe5\x20\xfd\xea\xf0\xe0\xed\xe0")
    {
    }
};

class FragmentMaterial : public NamedMaterial
{
public:
    FragmentMaterial() : NamedMaterial("xshader_fragment", "xshader for fragments shader") {}
};

class GlowAlphaMaterial : public NamedMaterial
{
public:
    GlowAlphaMaterial() : NamedMaterial("xshader_glowalpha", "xshader_glowalpha") {}
    void SetParams(ZP_ATTRIBUTES* attributes) override
    {
        if (!attributes)
            return;
        attributes->Clear();
        attributes->SetString("glowtech", "modelalpha");
    }
};

class WaterMaterial : public NamedMaterial
{
public:
    WaterMaterial() : NamedMaterial("xshader_water", "xshader_water") {}
    bool IsTransparent() override { return true; }
    bool IsReflective() override { return true; }
};

class DeathMaterial : public NamedMaterial
{
public:
    DeathMaterial() : NamedMaterial("xshader_death", "xshader_death") {}
};

class PlanarLmMaterial : public NamedMaterial
{
public:
    PlanarLmMaterial() : NamedMaterial("xshader_planarlm", "xshader for render static object + planar light map") {}
};

class BlockShaderMaterial : public NamedMaterial
{
public:
    BlockShaderMaterial() : NamedMaterial("xshader_blockshader", "xshader for block shader") {}
    void SetParams(ZP_ATTRIBUTES* attributes) override
    {
        if (!attributes)
            return;
        attributes->Clear();
        attributes->SetString("xshader", "test");
    }
};

} // namespace

ZPXShaderClass* MakeMaterialClass(int32_t order)
{
    switch (order)
    {
    case 0:
        return new ZPXShaderClass();
    case 1:
        return new TdifMaterial();
    case 2:
        return new DxEffectMaterial();
    case 3:
        return new DifractMaterial();
    case 4:
        return new AlphaByNormalMaterial();
    case 5:
        return new FragmentMaterial();
    case 6:
        return new GlowAlphaMaterial();
    case 7:
        return new WaterMaterial();
    case 8:
        return new DeathMaterial();
    case 9:
        return new PlanarLmMaterial();
    case 10:
        return new BlockShaderMaterial();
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
