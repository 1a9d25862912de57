// Interface ids, the back-end registry and Direct3DCreate9.

#include "platform/d3d9/d3d9.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// n goes into the id twice, added to the first word and as the last byte: MakeIid(10) gives a
// first word of 0x5a503343 and a last byte of 0x0a. Two interfaces given the same n would compare
// equal.
constexpr GUID MakeIid(uint32_t n)
{
    // Our own ids: one family, told apart by the first word.
    return GUID{0x5a503339u + n, 0x4433, 0x0009, {0x8f, 0x1c, 0x2e, 0x6b, 0x00, 0x00, 0x00, static_cast<uint8_t>(n)}};
}

struct Backend
{
    // ChosenBackend points into this string, so it must not change once the entry is in the
    // registry.
    std::string name;
    D3DBackendFactory factory;
};

// As a function-local static the mutex is built on first use, so static initialisers elsewhere may
// register back ends in whatever order they run.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Back ends are never removed and a deque never moves its elements, so a
// registered name stays where it is for the life of the process: the chosen
// back end is a pointer to it, valid after any later registration or choice.
std::deque<Backend>& Backends()
{
    static std::deque<Backend> backends;
    return backends;
}

// Returned by reference so that SetD3DBackend can assign through it; null means no choice was
// made.
const char*& ChosenBackend()
{
    static const char* chosen = nullptr;
    return chosen;
}

// The caller must hold RegistryMutex, and name must not be null since it is compared with a
// std::string.
const Backend* FindBackend(const char* name)
{
    for (const Backend& backend : Backends())
        if (backend.name == name)
            return &backend;
    return nullptr;
}

D3DBackendFactory FindFactory(const char* name)
{
    const Backend* backend = FindBackend(name);
    return backend != nullptr ? backend->factory : nullptr;
}

}  // namespace

const GUID IID_IUnknown = MakeIid(0);
const GUID IID_IDirect3D9 = MakeIid(1);
const GUID IID_IDirect3DDevice9 = MakeIid(2);
const GUID IID_IDirect3DResource9 = MakeIid(3);
const GUID IID_IDirect3DBaseTexture9 = MakeIid(4);
const GUID IID_IDirect3DTexture9 = MakeIid(5);
const GUID IID_IDirect3DCubeTexture9 = MakeIid(6);
const GUID IID_IDirect3DVolumeTexture9 = MakeIid(7);
const GUID IID_IDirect3DSurface9 = MakeIid(8);
const GUID IID_IDirect3DVolume9 = MakeIid(9);
const GUID IID_IDirect3DVertexBuffer9 = MakeIid(10);
const GUID IID_IDirect3DIndexBuffer9 = MakeIid(11);
const GUID IID_IDirect3DVertexDeclaration9 = MakeIid(12);
const GUID IID_IDirect3DVertexShader9 = MakeIid(13);
const GUID IID_IDirect3DPixelShader9 = MakeIid(14);
const GUID IID_IDirect3DQuery9 = MakeIid(15);

void RegisterD3DBackend(const char* name, D3DBackendFactory factory)
{
    if (name == nullptr || factory == nullptr)
        return;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (Backend& backend : Backends())
        if (backend.name == name)
        {
            // Replacing the factory in place keeps the entry and its name, so an earlier choice of
            // this back end stays valid.
            backend.factory = factory;
            return;
        }
    Backends().push_back(Backend{name, factory});
}

bool IsD3DBackendRegistered(const char* name)
{
    if (name == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return FindFactory(name) != nullptr;
}

bool SetD3DBackend(const char* name)
{
    if (name == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const Backend* backend = FindBackend(name);
    if (backend == nullptr || backend->factory == nullptr)
        return false;
    // This is the registry's own copy of the name, so the caller's string may go away.
    ChosenBackend() = backend->name.c_str();
    return true;
}

// An explicit choice wins, then ZP_D3D if it reads exactly null or gl, then gl. The name returned
// need not be registered.
const char* GetD3DBackend()
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (ChosenBackend() != nullptr)
        return ChosenBackend();
    const char* fromEnvironment = std::getenv("ZP_D3D");
    if (fromEnvironment != nullptr && (std::strcmp(fromEnvironment, "null") == 0 || std::strcmp(fromEnvironment, "gl") == 0))
        return std::strcmp(fromEnvironment, "null") == 0 ? "null" : "gl";
    return "gl";
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // GetD3DBackend takes the mutex itself and std::mutex is not recursive, so this must come
    // before the lock below. The factory runs after that lock is gone and may thus call the
    // registry.
    const std::string name = GetD3DBackend();
    D3DBackendFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        factory = FindFactory(name.c_str());
    }
    return factory != nullptr ? factory() : nullptr;
}

IDirect3D9* Direct3DCreate9Backend(const char* name)
{
    if (name == nullptr)
        return nullptr;
    D3DBackendFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        factory = FindFactory(name);
    }
    return factory != nullptr ? factory() : nullptr;
}
