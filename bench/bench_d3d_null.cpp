/*
 * Measures the processor time of rewriting a whole texture through the null Direct3D 9 device,
 * with device and texture made once before the timed loop so that only the lock, the 4 MiB fill
 * and the unlock count.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Lock, fill and unlock of level 0 of a 1024 x 1024 managed texture on the
// null device, with the trace off.
void NullLockFillUnlock1024(benchmark::State& state)
{
    IDirect3D9* d3d = CreateNullDirect3D9();
    GetNullD3DControls(d3d)->SetTraceEnabled(false);
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    uint8_t value = 0;
    for (auto _ : state)
    {
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // Rows are filled one by one because Pitch may exceed the 4096 bytes of a row; any padding
        // between rows stays untouched.
        for (int y = 0; y < 1024; ++y)
            std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, value, 1024 * 4);
        texture->UnlockRect(0);
        benchmark::DoNotOptimize(locked.pBits);
        ++value;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024 * 4);
    // Releases run from the created object to its creator: texture, device, then d3d.
    texture->Release();
    device->Release();
    d3d->Release();
}

}  // namespace

BENCHMARK(NullLockFillUnlock1024);
