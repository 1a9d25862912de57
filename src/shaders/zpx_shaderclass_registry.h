#pragma once
// ZPXShaderClassRegistry: the one instance of every material class, owned by
// the graphics service (through its XShaderManagerLink) and made when the
// service registers its material classes. Lookup is by name without case,
// in registration order.

#include "kernel/zp_array.h"

#include <cstdint>

class ZPXShaderClass;

class ZPXShaderClassRegistry
{
public:
    ZPXShaderClassRegistry() = default;
    ~ZPXShaderClassRegistry();
    ZPXShaderClassRegistry(const ZPXShaderClassRegistry&) = delete;
    ZPXShaderClassRegistry& operator=(const ZPXShaderClassRegistry&) = delete;

    // Makes the classes of the table in order; a class whose Init fails is
    // deleted at once and never becomes visible.
    bool RegisterAll();
    // Appends an initialised class, or deletes it when its Init fails.
    bool Register(ZPXShaderClass* material);
    ZPXShaderClass* Find(const char* name) const;
    int32_t GetCount() const { return int32_t(m_classes.GetCount()); }
    ZPXShaderClass* GetAt(int32_t index) const;
    void ProcessAll();
    // Deletes every class.
    void Clear();

private:
    CDynamicArray<ZPXShaderClass*> m_classes;
};

// The material classes of the table, in registration order (made with new;
// the caller owns them).
ZPXShaderClass* MakeMaterialClass(int32_t order);
constexpr int32_t MATERIAL_CLASS_COUNT = 11;
