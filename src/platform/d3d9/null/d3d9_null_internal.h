#pragma once
// The null back end's pieces: the adapter settings and trace shared by its
// Direct3D object and devices, the device, its queries and the pixel copies.

#include "platform/d3d9/d3d9_device_front.h"
#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Settings, injected states and trace of one null Direct3D object and its devices.
class NullAdapter final : public NullD3DControls, public D3DCallTrace
{
public:
    NullAdapter();

    void SetCaps(const D3DCAPS9& caps) override;
    D3DCAPS9 Caps() const override;
    void SetDisplayModes(const std::vector<D3DDISPLAYMODE>& modes) override;
    void SetDesktopMode(const D3DDISPLAYMODE& mode) override;
    void SetMultiSampleQualities(D3DMULTISAMPLE_TYPE type, DWORD qualityLevels) override;
    void RefuseFormat(D3DFORMAT format, bool refused) override;
    void SetCreateDeviceResult(HRESULT result) override;
    void InjectCooperativeLevel(HRESULT result) override;
    void SetQueryPolls(unsigned polls) override;
    void SetTraceEnabled(bool enabled) override;
    std::vector<std::string> TraceLines() const override;
    void ClearTrace() override;
    unsigned DrawCalls() const override { return drawCalls_; }
    unsigned long long PrimitivesDrawn() const override { return primitives_; }
    std::vector<D3DStageRun> DrawnStages() const override { return drawnStages_; }
    void SetDrawnStages(const D3DStageRun* stages, unsigned count) { drawnStages_.assign(stages, stages + count); }

    bool Tracing() const override { return tracing_; }
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Traces "text = RESULT" and gives the result back.
    HRESULT Traced(HRESULT result, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const std::vector<D3DDISPLAYMODE>& Modes() const { return modes_; }
    const D3DDISPLAYMODE& Desktop() const { return desktop_; }
    DWORD MultiSampleQualities(DWORD type) const { return type <= 16 ? qualities_[type] : 0; }
    bool IsRefused(D3DFORMAT format) const { return refused_.count(format) != 0; }
    HRESULT CreateDeviceResult() const { return createResult_; }
    HRESULT CooperativeLevel() const { return cooperative_; }
    unsigned QueryPolls() const { return queryPolls_; }
    void AddTraceLine(std::string line) override;
    void CountDraw(UINT primitives)
    {
        ++drawCalls_;
        primitives_ += primitives;
    }

private:
    D3DCAPS9 caps_;
    std::vector<D3DDISPLAYMODE> modes_;
    D3DDISPLAYMODE desktop_;
    DWORD qualities_[17] = {};
    std::set<D3DFORMAT> refused_;
    HRESULT createResult_ = D3D_OK;
    HRESULT cooperative_ = D3D_OK;
    unsigned queryPolls_ = 0;
    bool tracing_ = true;
    mutable std::mutex traceMutex_;
    std::deque<std::string> trace_;
    unsigned drawCalls_ = 0;
    unsigned long long primitives_ = 0;
    std::vector<D3DStageRun> drawnStages_;
};

// A device of the null back end (parameters already checked and completed);
// the adapter of a null device, null for any other device.
IDirect3DDevice9* MakeNullDevice(IDirect3D9* d3d, std::shared_ptr<NullAdapter> adapter,
                                 const D3DDEVICE_CREATION_PARAMETERS& creation,
                                 const D3DPRESENT_PARAMETERS& parameters);
NullAdapter* NullDeviceAdapter(IDirect3DDevice9* device);

// The caps a null adapter starts with: the layer's table with its default limits.
D3DCAPS9 NullDefaultCaps();

// Whether a format can be a render target.
bool IsNullRenderTargetFormat(D3DFORMAT format);

// Colour in a format's bytes and back (A8R8G8B8 as the common form); false
// for a format that holds no colour (depth, compressed, index).
bool PackNullColor(D3DFORMAT format, D3DCOLOR color, uint8_t* out);
bool UnpackNullColor(D3DFORMAT format, const uint8_t* in, D3DCOLOR& color);

// The device's pixel work, on memory images.
// Fills a rectangle (clipped to the image) with one colour; false when the
// format holds no colour.
bool FillNullImage(MemoryImage& image, const RECT& rect, D3DCOLOR color);
// Fills depth and/or stencil of a depth-stencil image.
void ClearNullDepth(MemoryImage& image, const RECT& rect, bool depth, float z, bool stencil, DWORD value);
// Copies a rectangle to a rectangle, scaled (point or bilinear) and converted
// between colour formats; the same size and format copy bytes as they are.
bool StretchNullImage(MemoryImage& source, const RECT& sourceRect, MemoryImage& dest, const RECT& destRect,
                      D3DTEXTUREFILTERTYPE filter);
// Copies a rectangle of the same format without scaling (block rows when compressed).
void CopyNullImage(MemoryImage& source, const RECT& sourceRect, MemoryImage& dest, UINT destX, UINT destY);
