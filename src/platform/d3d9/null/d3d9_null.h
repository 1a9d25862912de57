#pragma once
// Controls of the `null` back end: what its adapter answers (caps, display
// modes, multisample and format checks), injected device states, how many
// polls a query takes, and the trace of calls. Reached from its Direct3D
// object or from one of its devices; null for any other back end's objects.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_device_state.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kNullTraceLines = 65536;

class NullD3DControls
{
public:
    // What the adapter reports; a device copies the caps when it is made.
    virtual void SetCaps(const D3DCAPS9& caps) = 0;
    virtual D3DCAPS9 Caps() const = 0;
    virtual void SetDisplayModes(const std::vector<D3DDISPLAYMODE>& modes) = 0;
    virtual void SetDesktopMode(const D3DDISPLAYMODE& mode) = 0;
    // Quality levels of a multisample type for every format (0: refused).
    virtual void SetMultiSampleQualities(D3DMULTISAMPLE_TYPE type, DWORD qualityLevels) = 0;
    // A format CheckDeviceFormat refuses (for any usage and resource type).
    virtual void RefuseFormat(D3DFORMAT format, bool refused) = 0;
    // CreateDevice answers this result while it is a failure (D3D_OK: normal).
    virtual void SetCreateDeviceResult(HRESULT result) = 0;

    // What TestCooperativeLevel answers from now on: D3D_OK,
    // D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET or D3DERR_DRIVERINTERNALERROR.
    // While it is not D3D_OK, Present answers it too (D3DERR_DEVICELOST for
    // DEVICENOTRESET); a successful Reset brings it back to D3D_OK.
    virtual void InjectCooperativeLevel(HRESULT result) = 0;
    // GetData of an issued query answers S_FALSE this many times first.
    virtual void SetQueryPolls(unsigned polls) = 0;

    // One line per call, "Name(arguments) = RESULT" for calls with a result;
    // the latest kNullTraceLines lines are kept, so a long run stays bounded.
    virtual void SetTraceEnabled(bool enabled) = 0;
    virtual std::vector<std::string> TraceLines() const = 0;
    virtual void ClearTrace() = 0;

    // Draw calls and primitives accepted since the device was made.
    virtual unsigned DrawCalls() const = 0;
    virtual unsigned long long PrimitivesDrawn() const = 0;
    // The fixed-function stages the last accepted draw without a pixel
    // program ran, as the device read them (none before such a draw).
    virtual std::vector<D3DStageRun> DrawnStages() const = 0;

protected:
    ~NullD3DControls() = default;
};

// The null back end's Direct3D object, whichever back end is chosen.
IDirect3D9* CreateNullDirect3D9();

NullD3DControls* GetNullD3DControls(IDirect3D9* d3d);
NullD3DControls* GetNullD3DControls(IDirect3DDevice9* device);
