// zptool d3d selftest --backend null|gl: the Direct3D 9 layer's conformance
// table run against one back end; "ok NAME" or "FAIL NAME: reason" per check,
// exit 1 on any failure. The shared checks hold the rules of the front and
// run, with the same names, on every back end; after them come the checks
// only one back end can make: the null back end's (its trace, injected device
// loss, query polls, programs in Direct3D's token form) here, the gl back
// end's (pixels drawn and read back) in zptool_d3d_selftest_gl.cpp.

#include "zptool_d3d.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the Direct3D 9 layer by making calls and comparing their results with the expected ones.
// The g_checks rows register through D3DSelftestCheck into the list that Checks holds, and
// RunSelftest walks that list for one back end, giving each check a new Direct3D object. A check
// opens its own device, and the SELFTEST macros write the reason and return false at the first
// mismatch. Since they return early, objects are held in Ref, which releases them on each way out.
struct Check
{
    const char* name;
    // Null runs the check on each back end; otherwise the text must equal the name given to
    // --backend.
    const char* onlyBackend;
    D3DSelftestRun run;
};

// A function-local static, because registrars in other source files run before main in an order
// the language does not fix. The first of them to call this makes the vector.
std::vector<Check>& Checks()
{
    static std::vector<Check> checks;
    return checks;
}

// Holds one reference and lets it go at the end of the scope.
template <class T>
class Ref
{
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }
    // Gives a Create or Get call the place to write its object, and first lets go of the one held.
    // That makes a Ref reusable for several calls in a row, but taking Out() ends the hold on the
    // earlier object even if the call then fails.
    T** Out()
    {
        Reset();
        return &object_;
    }
    T* operator->() const { return object_; }
    T* Get() const { return object_; }
    // Clearing the pointer lets a check release an object early, as the reset check does with its
    // buffer, without the destructor releasing it a second time.
    void Reset()
    {
        if (object_ != nullptr)
            object_->Release();
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

std::string Result(HRESULT hr)
{
    return DXGetErrorString(hr);
}

// Evaluates the expression once and puts its source text into the reason, so a failure names the
// exact call. It returns false from the enclosing function, which must return bool and have a
// std::string called reason in scope. Inside a lambda it would leave only the lambda.
#define SELFTEST_HR(expression, wanted)                                                                    \
    do                                                                                                     \
    {                                                                                                      \
        const HRESULT got_ = (expression);                                                                 \
        if (got_ != (wanted))                                                                              \
        {                                                                                                  \
            reason = std::string(#expression) + " gave " + Result(got_) + ", not " + Result(wanted);       \
            return false;                                                                                  \
        }                                                                                                  \
    } while (0)

// The small default of 64 x 48 is what several checks compare with, such as the viewport and
// back-buffer ones, so changing it changes their expected values.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 64, UINT height = 48)
{
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    // The automatic depth surface has stencil bits, which the clear check needs for its combined
    // target, depth and stencil clear.
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Immediate presentation does not wait for the display's vertical blank.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// Opens a plain hardware device with the default parameters; the reference it makes belongs to the
// caller's Ref. SELFTEST_DEVICE wraps this for the checks that have no interest in the parameters
// themselves.
bool MakeDevice(D3DSelftestContext& context, Ref<IDirect3DDevice9>& device, std::string& reason)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    SELFTEST_HR(context.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
                D3D_OK);
    return true;
}

// Opens a check: a device of the context's back end in `name`, or false with
// the reason.
#define SELFTEST_DEVICE(name)                                                                                  \
    Ref<IDirect3DDevice9> name;                                                                                \
    if (!MakeDevice(context, name, reason))                                                                    \
    return false

// Fills a locked rectangle with a pattern that differs per row, column and seed.
void Fill(const D3DLOCKED_RECT& locked, UINT rowBytes, UINT rows, uint8_t seed)
{
    // Byte x of row y is 7x + 13y + seed, cut to eight bits: x 2, y 1 and seed 3 give 14 + 13 + 3
    // = 30. Rows start a pitch apart, but only rowBytes of each are written, so padding at the end
    // of a row stays untouched. Matches computes the same formula and must change with this one.
    for (UINT y = 0; y < rows; ++y)
        for (UINT x = 0; x < rowBytes; ++x)
            static_cast<uint8_t*>(locked.pBits)[size_t(y) * locked.Pitch + x] = uint8_t(x * 7 + y * 13 + seed);
}

// Recomputes Fill's pattern and stops at the first byte that differs. With another seed for each
// level or face, bytes that ended up in the wrong one are noticed too.
bool Matches(const D3DLOCKED_RECT& locked, UINT rowBytes, UINT rows, uint8_t seed)
{
    for (UINT y = 0; y < rows; ++y)
        for (UINT x = 0; x < rowBytes; ++x)
        {
            const uint8_t byte = static_cast<const uint8_t*>(locked.pBits)[size_t(y) * locked.Pitch + x];
            if (byte != uint8_t(x * 7 + y * 13 + seed))
                return false;
        }
    return true;
}

// Holds for formats of four bytes a pixel, as x is scaled by 4. The copy through memcpy avoids
// reading a DWORD through a byte pointer; for A8R8G8B8 on a little-endian machine the value reads
// as 0xAARRGGBB.
DWORD PixelAt(const D3DLOCKED_RECT& locked, UINT x, UINT y)
{
    DWORD value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4, 4);
    return value;
}

// Copies a render target into system memory and answers one pixel of it.
bool ReadPixel(IDirect3DDevice9* device, IDirect3DSurface9* target, UINT x, UINT y, DWORD& pixel,
               std::string& reason)
{
    D3DSURFACE_DESC desc;
    SELFTEST_HR(target->GetDesc(&desc), D3D_OK);
    // A render target need not be lockable, so its pixels are first copied to a system-memory
    // surface, made in the target's own size and format as GetRenderTargetData requires. The
    // surface is made anew for each pixel read and released on return.
    Ref<IDirect3DSurface9> copy;
    SELFTEST_HR(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                    copy.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(device->GetRenderTargetData(target, copy.Get()), D3D_OK);
    D3DLOCKED_RECT locked;
    SELFTEST_HR(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Read before the unlock, since the locked pointer is good only until then. The caller must
    // keep x and y inside the target; nothing here checks them.
    pixel = PixelAt(locked, x, y);
    copy->UnlockRect();
    return true;
}

// ---------------------------------------------------------------------------
// Checks for every back end

bool CreateDeviceFillsParameters(D3DSelftestContext& context, std::string& reason)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // A count of 0 means the default of one back buffer, and CreateDevice writes the count it used
    // back into the caller's structure. That is why the parameters are kept in a local and looked
    // at after the call.
    parameters.BackBufferCount = 0;
    Ref<IDirect3DDevice9> device;
    SELFTEST_HR(context.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
                D3D_OK);
    SELFTEST_TRUE(parameters.BackBufferCount == 1, "a back-buffer count of 0 was not made 1");
    Ref<IDirect3DSurface9> back;
    SELFTEST_HR(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    // The usage is tested by its bit rather than for equality, so other usage flags on the back
    // buffer would not fail the check.
    SELFTEST_TRUE(desc.Width == 64 && desc.Height == 48 && desc.Format == D3DFMT_X8R8G8B8 &&
                      (desc.Usage & D3DUSAGE_RENDERTARGET) != 0,
                  "the back buffer does not match the presentation parameters");
    D3DPRESENT_PARAMETERS noProcessing = WindowedParameters();
    Ref<IDirect3DDevice9> refused;
    // The behaviour flags are 0 here. Direct3D asks for one of the vertex-processing flags, so
    // creation must fail even though the parameters themselves are good.
    SELFTEST_HR(context.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, &noProcessing,
                                          refused.Out()),
                D3DERR_INVALIDCALL);
    return true;
}

bool NewDeviceHoldsDefaultStates(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    size_t count = 0;
    const D3DRenderStateInfo* states = D3DRenderStates(count);
    // Walks the layer's own table, so a state added there is covered with no change here. What is
    // proved is that a new device agrees with the table, not that the table's defaults are right.
    for (size_t i = 0; i < count; ++i)
    {
        DWORD value = 0;
        SELFTEST_HR(device->GetRenderState(states[i].state, &value), D3D_OK);
        SELFTEST_TRUE(value == states[i].defaultValue,
                      std::string(states[i].name) + " is " + std::to_string(value) + ", not " +
                          std::to_string(states[i].defaultValue));
    }
    for (DWORD stage = 0; stage < kD3DTextureStages; ++stage)
        for (DWORD type = 1; type < kD3DTextureStageStateLimit; ++type)
        {
            // The stage state numbers have gaps, and asking the device for a number in a gap is an
            // error, so those are passed over.
            if (!IsD3DTextureStageState(type))
                continue;
            DWORD value = 0;
            SELFTEST_HR(device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), &value), D3D_OK);
            SELFTEST_TRUE(value == D3DTextureStageStateDefault(stage, type),
                          "stage " + std::to_string(stage) + " state " + std::to_string(type) + " is " +
                              std::to_string(value));
        }
    // The sampler state numbers run from D3DSAMP_ADDRESSU to D3DSAMP_DMAPOFFSET without gaps, so
    // this loop needs no such test.
    for (DWORD sampler = 0; sampler < kD3DPixelSamplers; ++sampler)
        for (DWORD type = D3DSAMP_ADDRESSU; type <= D3DSAMP_DMAPOFFSET; ++type)
        {
            DWORD value = 0;
            SELFTEST_HR(device->GetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), &value), D3D_OK);
            SELFTEST_TRUE(value == D3DSamplerStateDefault(type),
                          "sampler " + std::to_string(sampler) + " state " + std::to_string(type) + " is " +
                              std::to_string(value));
        }
    const D3DMATRIX identity = D3DIdentityMatrix();
    // Takes the ends of each family: texture matrices 0 and 7, world matrices 0 and 255, and the
    // view and projection between.
    const DWORD transforms[] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE7, D3DTS_WORLD,
                                D3DTS_WORLDMATRIX(255)};
    for (DWORD transform : transforms)
    {
        D3DMATRIX matrix;
        SELFTEST_HR(device->GetTransform(D3DTRANSFORMSTATETYPE(transform), &matrix), D3D_OK);
        // Compares bytes, not floats, so a negative zero in the matrix would count as a
        // difference.
        SELFTEST_TRUE(std::memcmp(&matrix, &identity, sizeof(matrix)) == 0,
                      "transform " + std::to_string(transform) + " is not the identity");
    }
    D3DVIEWPORT9 viewport;
    SELFTEST_HR(device->GetViewport(&viewport), D3D_OK);
    // A new device's viewport covers the 64 x 48 back buffer and the whole depth range, with
    // nothing set by the caller.
    SELFTEST_TRUE(viewport.X == 0 && viewport.Y == 0 && viewport.Width == 64 && viewport.Height == 48 &&
                      viewport.MinZ == 0.0f && viewport.MaxZ == 1.0f,
                  "the viewport does not cover the back buffer");
    return true;
}

bool StateSettersCheckTheirRanges(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // The number 10 lies in a gap of the render state numbers, so it names no state.
    SELFTEST_HR(device->SetRenderState(D3DRENDERSTATETYPE(10), 1), D3DERR_INVALIDCALL);
    // Stages run from 0 to 7 and pixel samplers from 0 to 15; each of these two calls goes one
    // past the end. The vertex samplers have numbers of their own further up, and the call after
    // them shows that those are accepted.
    SELFTEST_HR(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
    D3DMATRIX matrix = D3DIdentityMatrix();
    // The view matrix is number 2 and the projection 3; 4 names no transform. World matrices begin
    // at 256, so number 200 of them, used next, is transform 456.
    SELFTEST_HR(device->SetTransform(D3DTRANSFORMSTATETYPE(4), &matrix), D3DERR_INVALIDCALL);
    matrix._41 = 5.0f;
    SELFTEST_HR(device->SetTransform(D3DTS_WORLDMATRIX(200), &matrix), D3D_OK);
    D3DMATRIX back;
    device->GetTransform(D3DTS_WORLDMATRIX(200), &back);
    SELFTEST_TRUE(back._41 == 5.0f, "world matrix 200 did not keep its value");
    float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // There are 256 float registers. Two from 254 fill 254 and 255, the last ones; two from 255
    // would need register 256, so the next call is refused whole.
    SELFTEST_HR(device->SetVertexShaderConstantF(254, constants, 2), D3D_OK);
    SELFTEST_HR(device->SetVertexShaderConstantF(255, constants, 2), D3DERR_INVALIDCALL);
    float read[8] = {};
    device->GetVertexShaderConstantF(254, read, 2);
    SELFTEST_TRUE(std::memcmp(read, constants, sizeof(read)) == 0, "float constants did not read back");
    const int integers[4] = {1, -2, 3, -4};
    // Integer registers run from 0 to 15, and the same holds for the bool registers below, where
    // two flags from 14 fill the last two.
    SELFTEST_HR(device->SetPixelShaderConstantI(15, integers, 1), D3D_OK);
    SELFTEST_HR(device->SetPixelShaderConstantI(16, integers, 1), D3DERR_INVALIDCALL);
    // The two flags differ, so a read that returned one value for both, or swapped them, would
    // fail.
    const BOOL flags[2] = {TRUE, FALSE};
    SELFTEST_HR(device->SetPixelShaderConstantB(14, flags, 2), D3D_OK);
    BOOL flagsBack[2] = {};
    device->GetPixelShaderConstantB(14, flagsBack, 2);
    SELFTEST_TRUE(flagsBack[0] == TRUE && flagsBack[1] == FALSE, "bool constants did not read back");
    // One pixel wider than the 64-pixel back buffer.
    D3DVIEWPORT9 tooWide{0, 0, 65, 48, 0.0f, 1.0f};
    SELFTEST_HR(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
    const float plane[4] = {0, 1, 0, -2};
    SELFTEST_HR(device->SetClipPlane(0, plane), D3D_OK);
    float planeBack[4] = {};
    device->GetClipPlane(0, planeBack);
    SELFTEST_TRUE(std::memcmp(plane, planeBack, sizeof(plane)) == 0, "clip plane 0 did not read back");
    D3DLIGHT9 light;
    // A light that nobody has set does not exist, so reading it is an error. Enabling it creates
    // it with Direct3D's default values, a white directional light along +z, and from then on it
    // can be read.
    SELFTEST_HR(device->GetLight(3, &light), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->LightEnable(3, TRUE), D3D_OK);
    SELFTEST_HR(device->GetLight(3, &light), D3D_OK);
    SELFTEST_TRUE(light.Type == D3DLIGHT_DIRECTIONAL && light.Diffuse.r == 1.0f && light.Direction.z == 1.0f,
                  "enabling an unset light did not make the default light");
    return true;
}

bool TextureLevelsLockFillAndReadBack(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DTexture9> texture;
    // A level count of 0 asks for the whole chain. The larger side halves down to 1: 64, 32, 16,
    // 8, 4, 2, 1, which is seven levels, with the shorter side held at 1 once it gets there.
    SELFTEST_HR(device->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr),
                D3D_OK);
    SELFTEST_TRUE(texture->GetLevelCount() == 7, "a 64 x 32 chain has " + std::to_string(texture->GetLevelCount()) +
                                                     " levels, not 7");
    // All levels are written before any is read, so that a write to one level that spilled into
    // another would show in the second loop. The level number is the seed.
    for (UINT level = 0; level < 7; ++level)
    {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        SELFTEST_HR(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // The pitch may be larger than a row but not smaller; Fill relies on that to keep its rows
        // apart.
        SELFTEST_TRUE(locked.Pitch >= INT(desc.Width * 4), "level " + std::to_string(level) + " pitch too small");
        Fill(locked, desc.Width * 4, desc.Height, uint8_t(level));
        SELFTEST_HR(texture->UnlockRect(level), D3D_OK);
    }
    for (UINT level = 0; level < 7; ++level)
    {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        SELFTEST_HR(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The result is kept until the level is unlocked, so a mismatch does not leave the texture
        // locked as the check returns.
        const bool same = Matches(locked, desc.Width * 4, desc.Height, uint8_t(level));
        texture->UnlockRect(level);
        SELFTEST_TRUE(same, "level " + std::to_string(level) + " did not read back what was written");
    }
    return true;
}

bool LockRulesFollowPoolsAndRectangles(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DTexture9> fixed;
    SELFTEST_HR(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, fixed.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    // A default-pool texture without the dynamic usage cannot be locked at all; the same call on
    // the other pools below is refused for other reasons.
    SELFTEST_HR(fixed->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    Ref<IDirect3DTexture9> dynamic;
    SELFTEST_HR(device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, dynamic.Out(),
                                      nullptr),
                D3D_OK);
    SELFTEST_HR(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    // The level is still locked by the line before. A texture level takes one lock at a time,
    // unlike the buffers in BuffersTakeNestedLocks.
    SELFTEST_HR(dynamic->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    SELFTEST_HR(dynamic->UnlockRect(0), D3D_OK);
    // The refused second lock above did not count, so one unlock is enough and the next has
    // nothing to end.
    SELFTEST_HR(dynamic->UnlockRect(0), D3DERR_INVALIDCALL);
    Ref<IDirect3DTexture9> managed;
    SELFTEST_HR(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.Out(), nullptr), D3D_OK);
    // Discarding is for dynamic textures; a managed one keeps contents that it may have to upload
    // again.
    SELFTEST_HR(managed->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    // The right side is exclusive, so 17 reaches one column past a 16-wide level.
    const RECT outside{8, 8, 17, 12};
    SELFTEST_HR(managed->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    const RECT inside{4, 2, 8, 6};
    D3DLOCKED_RECT whole;
    // This first lock is there for its pointer and pitch, from which the place of the rectangle is
    // worked out below.
    SELFTEST_HR(managed->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    managed->UnlockRect(0);
    SELFTEST_HR(managed->LockRect(0, &locked, &inside, 0), D3D_OK);
    managed->UnlockRect(0);
    // The rectangle starts at column 4, row 2: two rows down and 4 x 4 = 16 bytes along. The
    // addresses come from two separate locks, so the check also expects both to give the same
    // memory.
    SELFTEST_TRUE(static_cast<uint8_t*>(locked.pBits) - static_cast<uint8_t*>(whole.pBits) == 2 * whole.Pitch + 16,
                  "a rectangle lock does not start at its corner");
    return true;
}

// The flags a texture level's lock takes, alike for 2D and cube textures and
// through a level surface: DISCARD only on a dynamic texture and never with
// READONLY, NOOVERWRITE never.
bool TextureLockFlagsFollowDirect3D(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    struct Case
    {
        DWORD usage;
        D3DPOOL pool;
        DWORD flags;
        HRESULT wanted;
    };
    // Each row is tried on a 2D texture, on that texture's level surface and on a cube face, so
    // the three routes cannot drift apart. The flag numbers and pool appear in the reason, which
    // is enough to find the row.
    static const Case kCases[] = {
        {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DLOCK_DISCARD, D3D_OK},
        {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DLOCK_DISCARD | D3DLOCK_READONLY, D3DERR_INVALIDCALL},
        {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {0, D3DPOOL_MANAGED, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {0, D3DPOOL_MANAGED, D3DLOCK_NO_DIRTY_UPDATE, D3D_OK},
        {0, D3DPOOL_SYSTEMMEM, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {0, D3DPOOL_SYSTEMMEM, D3DLOCK_READONLY, D3D_OK},
    };
    for (const Case& c : kCases)
    {
        const std::string what = "flags " + std::to_string(c.flags) + " in pool " + std::to_string(c.pool);
        Ref<IDirect3DTexture9> texture;
        SELFTEST_HR(device->CreateTexture(8, 8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, texture.Out(), nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        const HRESULT flat = texture->LockRect(0, &locked, nullptr, c.flags);
        // Unlocked before the result is judged, and only where the lock was given: an unlock after
        // a refused lock is itself an error, and a lock left standing would make the next route
        // fail for the wrong reason.
        if (SUCCEEDED(flat))
            texture->UnlockRect(0);
        SELFTEST_TRUE(flat == c.wanted, "a 2D texture took " + what + " wrongly");
        // The level surface shares its texture's storage, so the texture must be unlocked before
        // this lock is tried.
        Ref<IDirect3DSurface9> level;
        SELFTEST_HR(texture->GetSurfaceLevel(0, level.Out()), D3D_OK);
        const HRESULT throughLevel = level->LockRect(&locked, nullptr, c.flags);
        if (SUCCEEDED(throughLevel))
            level->UnlockRect();
        SELFTEST_TRUE(throughLevel == c.wanted, "a level surface took " + what + " wrongly");
        Ref<IDirect3DCubeTexture9> cube;
        SELFTEST_HR(device->CreateCubeTexture(8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, cube.Out(), nullptr), D3D_OK);
        const HRESULT face = cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, nullptr, c.flags);
        if (SUCCEEDED(face))
            cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
        SELFTEST_TRUE(face == c.wanted, "a cube face took " + what + " wrongly");
    }
    return true;
}

// Lone surfaces: a lockable render target and a plain surface take the same
// flags as a texture level; a depth surface and an unlockable target take no
// lock; each names the device as its container.
bool LoneSurfacesFollowDirect3D(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DSurface9> lockableTarget;
    SELFTEST_HR(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, lockableTarget.Out(),
                                           nullptr),
                D3D_OK);
    Ref<IDirect3DSurface9> fixedTarget;
    SELFTEST_HR(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, fixedTarget.Out(),
                                           nullptr),
                D3D_OK);
    Ref<IDirect3DSurface9> depth;
    SELFTEST_HR(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, depth.Out(),
                                                  nullptr),
                D3D_OK);
    Ref<IDirect3DSurface9> plain;
    SELFTEST_HR(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, plain.Out(), nullptr),
                D3D_OK);
    struct Case
    {
        const char* what;
        // Borrowed from the Refs above, which outlive the table.
        IDirect3DSurface9* surface;
        DWORD flags;
        HRESULT wanted;
    };
    // Both a target that is lockable and one that is not stand in the table, made by the same call
    // with a different lockable argument. The unlockable one is refused even without flags, so its
    // row shows the refusal is not about them.
    const Case cases[] = {
        {"lockable target", lockableTarget.Get(), 0, D3D_OK},
        {"lockable target", lockableTarget.Get(), D3DLOCK_READONLY, D3D_OK},
        {"lockable target", lockableTarget.Get(), D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {"lockable target", lockableTarget.Get(), D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {"unlockable target", fixedTarget.Get(), 0, D3DERR_INVALIDCALL},
        {"depth surface", depth.Get(), 0, D3DERR_INVALIDCALL},
        {"plain surface", plain.Get(), 0, D3D_OK},
        {"plain surface", plain.Get(), D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {"plain surface", plain.Get(), D3DLOCK_DISCARD | D3DLOCK_READONLY, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        D3DLOCKED_RECT locked;
        const HRESULT got = c.surface->LockRect(&locked, nullptr, c.flags);
        if (SUCCEEDED(got))
            c.surface->UnlockRect();
        SELFTEST_TRUE(got == c.wanted, std::string("a ") + c.what + " took lock flags " + std::to_string(c.flags) +
                                           " wrongly");
        // GetContainer adds a reference, and a Ref inside the loop drops it on each turn.
        // Otherwise the device would keep extra references after the check.
        Ref<IDirect3DDevice9> container;
        SELFTEST_HR(c.surface->GetContainer(IID_IDirect3DDevice9, reinterpret_cast<void**>(container.Out())),
                    D3D_OK);
        SELFTEST_TRUE(container.Get() == device.Get(), std::string("a ") + c.what + " names another container");
    }
    return true;
}

bool SmallCompressedLevelsLockAsOneBlock(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DTexture9> texture;
    SELFTEST_HR(device->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    SELFTEST_TRUE(texture->GetLevelCount() == 4, "an 8 x 8 chain does not have 4 levels");
    // DXT1 stores a 4 x 4 block in 8 bytes. The 8-wide level has two blocks in a row, so its pitch
    // is 16; the levels of 4, 2 and 1 still take one whole block, so theirs is 8.
    const INT pitches[] = {16, 8, 8, 8};
    for (UINT level = 0; level < 4; ++level)
    {
        D3DLOCKED_RECT locked;
        SELFTEST_HR(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // One block is 8 bytes, which is all that the three smallest levels hold; writing more
        // would run past them.
        std::memset(locked.pBits, 0x3C, 8);
        texture->UnlockRect(level);
        SELFTEST_TRUE(locked.Pitch == pitches[level], "level " + std::to_string(level) + " pitch is " +
                                                          std::to_string(locked.Pitch));
    }
    return true;
}

bool BuffersLockWithTheirFlags(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DVertexBuffer9> buffer;
    // A vertex is 16 bytes of position, 4 of colour and 8 of texture coordinates: 28 in all, so
    // 112 bytes hold four.
    SELFTEST_HR(device->CreateVertexBuffer(112, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                           D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT,
                                           buffer.Out(), nullptr),
                D3D_OK);
    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer.
    SELFTEST_HR(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memset(data, 0x42, 112);
    SELFTEST_HR(buffer->Unlock(), D3D_OK);
    // Locks the last two vertices, bytes 56 to 111, and writes nothing. NOOVERWRITE promises to
    // leave data in use alone, so the earlier bytes must still be there afterwards.
    SELFTEST_HR(buffer->Lock(56, 56, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    buffer->Unlock();
    SELFTEST_HR(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    // The last byte of the buffer lies inside the range just locked, where lost contents would
    // show.
    const bool kept = static_cast<uint8_t*>(data)[111] == 0x42;
    buffer->Unlock();
    SELFTEST_TRUE(kept, "a NOOVERWRITE lock lost the contents");
    // 100 + 16 = 116 is past the 112 bytes. The refused lock does not count, which the failing
    // unlock on the next line confirms.
    SELFTEST_HR(buffer->Lock(100, 16, &data, 0), D3DERR_INVALIDCALL);
    SELFTEST_HR(buffer->Unlock(), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc;
    buffer->GetDesc(&desc);
    SELFTEST_TRUE(desc.Size == 112 && desc.Pool == D3DPOOL_DEFAULT && desc.Type == D3DRTYPE_VERTEXBUFFER,
                  "the vertex buffer's description is wrong");
    Ref<IDirect3DIndexBuffer9> indices;
    // The size, 0x30000, does not fit in 16 bits, and neither does the offset of the lock below.
    // That lock ends exactly at the end of the buffer, 0x2FFF0 + 0x10, which must still be
    // allowed.
    SELFTEST_HR(device->CreateIndexBuffer(0x30000, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                                          D3DPOOL_DEFAULT, indices.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(indices->Lock(0x2FFF0, 0x10, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    indices->Unlock();
    return true;
}

// Direct3D 9 nests buffer locks, default pool or not: each lock needs its
// unlock, and what any of them wrote stays.
bool BuffersTakeNestedLocks(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    const struct
    {
        DWORD usage;
        D3DPOOL pool;
        // The flags for the outer lock, then those for the lock taken while it is held.
        DWORD firstFlags;
        DWORD secondFlags;
    } rows[] = {
        {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, D3DLOCK_DISCARD, D3DLOCK_NOOVERWRITE},
        {0, D3DPOOL_DEFAULT, 0, 0},
        {0, D3DPOOL_MANAGED, 0, D3DLOCK_READONLY},
        {0, D3DPOOL_SYSTEMMEM, 0, 0},
    };
    for (const auto& row : rows)
    {
        Ref<IDirect3DVertexBuffer9> buffer;
        SELFTEST_HR(device->CreateVertexBuffer(64, row.usage, 0, row.pool, buffer.Out(), nullptr), D3D_OK);
        void* first = nullptr;
        void* second = nullptr;
        // The outer lock covers bytes 0 to 31 and the inner one 32 to 63, each with its own fill
        // value, so whichever of the two is lost can be seen.
        SELFTEST_HR(buffer->Lock(0, 32, &first, row.firstFlags), D3D_OK);
        std::memset(first, 0x11, 32);
        SELFTEST_HR(buffer->Lock(32, 32, &second, row.secondFlags), D3D_OK);
        if (!(row.secondFlags & D3DLOCK_READONLY))
            std::memset(second, 0x22, 32);
        // Two locks take two unlocks, and a third is refused: the buffer counts its locks rather
        // than keeping a single flag.
        SELFTEST_HR(buffer->Unlock(), D3D_OK);
        SELFTEST_HR(buffer->Unlock(), D3D_OK);
        SELFTEST_HR(buffer->Unlock(), D3DERR_INVALIDCALL);
        void* data = nullptr;
        SELFTEST_HR(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Both ends of the first range and the last byte of the second are looked at. After a
        // read-only inner lock nothing was written there, so the expected byte is 0, which also
        // takes a new buffer to start out zeroed.
        const bool kept = bytes[0] == 0x11 && bytes[31] == 0x11 &&
                          bytes[63] == ((row.secondFlags & D3DLOCK_READONLY) ? 0 : 0x22);
        buffer->Unlock();
        SELFTEST_TRUE(kept, "a nested lock lost what the locks wrote");
    }
    return true;
}

// Only a managed resource takes a priority; the auto-generation filter is
// any the device minifies with, never D3DTEXF_NONE.
bool PrioritiesAndAutoGenFiltersFollowDirect3D(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DTexture9> managed;
    Ref<IDirect3DTexture9> pinned;
    SELFTEST_HR(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.Out(), nullptr), D3D_OK);
    SELFTEST_HR(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, pinned.Out(), nullptr), D3D_OK);
    // SetPriority returns the priority it replaces: 0 at first, then 5, and the final read gives
    // 7. The && keeps the calls in this order.
    SELFTEST_TRUE(managed->SetPriority(5) == 0 && managed->SetPriority(7) == 5 && managed->GetPriority() == 7,
                  "a managed texture does not keep its priority");
    // The call on a default-pool texture is no error; it returns 0 and changes nothing.
    SELFTEST_TRUE(pinned->SetPriority(5) == 0 && pinned->GetPriority() == 0,
                  "a default-pool texture took a priority");

    Ref<IDirect3DTexture9> generated;
    SELFTEST_HR(device->CreateTexture(16, 16, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      generated.Out(), nullptr),
                D3D_OK);
    SELFTEST_TRUE(generated->GetAutoGenFilterType() == D3DTEXF_LINEAR, "the first filter is not linear");
    D3DCAPS9 caps;
    SELFTEST_HR(device->GetDeviceCaps(&caps), D3D_OK);
    // Whether anisotropic minification is accepted depends on the back end, so the expected answer
    // comes from its own caps. That lets one row serve each back end.
    const HRESULT anisotropic =
        (caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) != 0 ? D3D_OK : D3DERR_INVALIDCALL;
    const struct
    {
        D3DTEXTUREFILTERTYPE filter;
        HRESULT wanted;
    } rows[] = {
        {D3DTEXF_NONE, D3DERR_INVALIDCALL},        {D3DTEXF_POINT, D3D_OK},
        {D3DTEXF_ANISOTROPIC, anisotropic},        {D3DTEXF_PYRAMIDALQUAD, D3DERR_INVALIDCALL},
        {D3DTEXTUREFILTERTYPE(99), D3DERR_INVALIDCALL}, {D3DTEXF_LINEAR, D3D_OK},
    };
    // Follows the last filter that was accepted. After a refused one the texture must still report
    // it: setting NONE first must leave LINEAR, and PYRAMIDALQUAD must leave the filter of the row
    // before it.
    D3DTEXTUREFILTERTYPE kept = D3DTEXF_LINEAR;
    for (const auto& row : rows)
    {
        SELFTEST_HR(generated->SetAutoGenFilterType(row.filter), row.wanted);
        if (row.wanted == D3D_OK)
            kept = row.filter;
        SELFTEST_TRUE(generated->GetAutoGenFilterType() == kept, "a refused filter was kept");
    }
    return true;
}

bool ReferenceCountsAndPrivateData(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DTexture9> texture;
    SELFTEST_HR(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    // AddRef and Release return the new count, so a texture with a single reference gives 2 and
    // then 1.
    SELFTEST_TRUE(texture->AddRef() == 2 && texture->Release() == 1, "a new texture does not count 1");
    Ref<IDirect3DSurface9> level;
    SELFTEST_HR(texture->GetSurfaceLevel(1, level.Out()), D3D_OK);
    // The level surface keeps its texture alive with a reference of its own, making two; this
    // AddRef makes the third and the Release below takes it back.
    SELFTEST_TRUE(texture->AddRef() == 3, "a level surface does not hold its texture");
    texture->Release();
    // A plain pointer, since the reference that GetContainer adds is given back by hand right
    // after the comparison. The same is done for the bound texture below.
    IDirect3DTexture9* container = nullptr;
    SELFTEST_HR(level->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), D3D_OK);
    SELFTEST_TRUE(container == texture.Get(), "the level's container is not its texture");
    container->Release();
    SELFTEST_HR(device->SetTexture(0, texture.Get()), D3D_OK);
    IDirect3DBaseTexture9* bound = nullptr;
    SELFTEST_HR(device->GetTexture(0, &bound), D3D_OK);
    SELFTEST_TRUE(bound == texture.Get(), "GetTexture did not give the bound texture");
    bound->Release();
    // Unbinding drops the device's hold on the texture before the private-data part begins.
    device->SetTexture(0, nullptr);

    const GUID key{0xEADC4C99, 0x441B, 0x42DD, {0xA9, 0xEF, 0x9B, 0x90, 0xA0, 0xF1, 0xD6, 0x8B}};
    const DWORD index = 77;
    SELFTEST_HR(texture->SetPrivateData(key, &index, sizeof(index), 0), D3D_OK);
    DWORD read = 0;
    // Too small on purpose for the four stored bytes. The call must answer MOREDATA rather than
    // write past what the caller offered, and size is set again afterwards because the call may
    // have changed it.
    DWORD size = 2;
    SELFTEST_HR(texture->GetPrivateData(key, &read, &size), D3DERR_MOREDATA);
    size = sizeof(read);
    SELFTEST_HR(texture->GetPrivateData(key, &read, &size), D3D_OK);
    SELFTEST_TRUE(read == 77, "private data did not read back");
    SELFTEST_HR(texture->FreePrivateData(key), D3D_OK);
    // Once freed, the key is unknown again; the answer is NOTFOUND, not an empty value.
    SELFTEST_HR(texture->GetPrivateData(key, &read, &size), D3DERR_NOTFOUND);
    return true;
}

bool ResetRefusesWhileDefaultPoolResourcesLive(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DVertexBuffer9> buffer;
    SELFTEST_HR(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, buffer.Out(), nullptr), D3D_OK);
    Ref<IDirect3DTexture9> managed;
    SELFTEST_HR(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.Out(), nullptr), D3D_OK);
    // Moves one state away from its default, so that the successful Reset further down has
    // something to restore.
    SELFTEST_HR(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(32, 16);
    // The default-pool buffer is still alive, and Direct3D wants such resources released before a
    // reset. After the refusal the device reports that it still needs one until a Reset succeeds.
    SELFTEST_HR(device->Reset(&parameters), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    buffer.Reset();
    // So does a back buffer the caller still holds.
    Ref<IDirect3DSurface9> back;
    SELFTEST_HR(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()), D3D_OK);
    // The buffer is gone by now, so the held back buffer is the one thing left to cause this
    // refusal.
    SELFTEST_HR(device->Reset(&parameters), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    back.Reset();
    // Succeeds although the managed texture is alive: managed resources may stay through a reset,
    // and the lock at the end shows that the texture is still usable.
    SELFTEST_HR(device->Reset(&parameters), D3D_OK);
    SELFTEST_HR(device->TestCooperativeLevel(), D3D_OK);
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    // Counter-clockwise culling is the default, replacing the NONE set before.
    SELFTEST_TRUE(cull == D3DCULL_CCW, "Reset did not restore the render states");
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    SELFTEST_TRUE(viewport.Width == 32 && viewport.Height == 16,
                  "Reset did not size the viewport to the new back buffer");
    D3DLOCKED_RECT locked;
    SELFTEST_HR(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    return true;
}

bool ClearAndCopiesMoveBytes(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DSurface9> target;
    SELFTEST_HR(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, target.Out(),
                                           nullptr),
                D3D_OK);
    SELFTEST_HR(device->SetRenderTarget(0, target.Get()), D3D_OK);
    SELFTEST_HR(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    const D3DRECT corner{0, 0, 4, 4};
    // The rectangle's far sides are exclusive, so it covers columns and rows 0 to 3 and (3,3) is
    // its last pixel. Depth is cleared in the same call with the device's own 64 x 48 depth
    // surface, which is larger than the target.
    SELFTEST_HR(device->Clear(1, &corner, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80FF0000, 0.5f, 0), D3D_OK);
    DWORD pixel = 0;
    if (!ReadPixel(device.Get(), target.Get(), 8, 8, pixel, reason))
        return false;
    SELFTEST_TRUE(pixel == 0xFF102030, "a cleared pixel reads back wrong");
    if (!ReadPixel(device.Get(), target.Get(), 3, 3, pixel, reason))
        return false;
    SELFTEST_TRUE(pixel == 0x80FF0000, "a pixel of the cleared rectangle reads back wrong");

    Ref<IDirect3DSurface9> wide;
    SELFTEST_HR(device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, wide.Out(), nullptr),
                D3D_OK);
    // Null rectangles take the whole of both surfaces, so 16 x 16 is doubled to 32 x 32. The 4 x 4
    // corner grows to cover 0 to 7, hence the red pixel at (7,7), while (20,20) comes from (10,10)
    // outside it.
    SELFTEST_HR(device->StretchRect(target.Get(), nullptr, wide.Get(), nullptr, D3DTEXF_NONE), D3D_OK);
    if (!ReadPixel(device.Get(), wide.Get(), 7, 7, pixel, reason))
        return false;
    SELFTEST_TRUE(pixel == 0x80FF0000, "StretchRect did not scale the corner up");
    if (!ReadPixel(device.Get(), wide.Get(), 20, 20, pixel, reason))
        return false;
    SELFTEST_TRUE(pixel == 0xFF102030, "StretchRect did not copy the rest");

    Ref<IDirect3DSurface9> system;
    SELFTEST_HR(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, system.Out(), nullptr),
                D3D_OK);
    D3DLOCKED_RECT locked;
    SELFTEST_HR(system->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
        {
            // Each pixel names its own place, with x in the green byte and y in the blue, so a
            // pixel found in the target tells where it came from.
            const DWORD value = 0xFF000000u | (x << 8) | y;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
        }
    system->UnlockRect();
    const RECT from{2, 2, 6, 6};
    // Moves the rectangle's corner from (2,2) to (10,1). Target pixel (11,2) is one right and one
    // down from there, so it comes from source pixel (3,3), and 0xFF000303 is expected.
    const POINT to{10, 1};
    SELFTEST_HR(device->UpdateSurface(system.Get(), &from, target.Get(), &to), D3D_OK);
    if (!ReadPixel(device.Get(), target.Get(), 11, 2, pixel, reason))
        return false;
    SELFTEST_TRUE(pixel == (0xFF000000u | (3u << 8) | 3u), "UpdateSurface did not place the rectangle");
    // UpdateSurface goes from system memory to the default pool; the same pair the other way round
    // is refused.
    SELFTEST_HR(device->UpdateSurface(target.Get(), nullptr, system.Get(), nullptr), D3DERR_INVALIDCALL);
    return true;
}

bool UpdateTextureCopiesDirtyLevels(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DTexture9> source;
    SELFTEST_HR(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, source.Out(), nullptr), D3D_OK);
    Ref<IDirect3DTexture9> dest;
    // Dynamic, so that the result can be locked and read back; a plain default-pool texture would
    // refuse the lock.
    SELFTEST_HR(device->CreateTexture(8, 8, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, dest.Out(), nullptr),
                D3D_OK);
    for (UINT level = 0; level < source->GetLevelCount(); ++level)
    {
        D3DSURFACE_DESC desc;
        source->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        SELFTEST_HR(source->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // The seed is three times the source level, which lets the second loop tell from the bytes
        // alone which level was copied.
        Fill(locked, desc.Width * 4, desc.Height, uint8_t(level * 3));
        source->UnlockRect(level);
    }
    // The source has one level more: its top level is skipped.
    SELFTEST_HR(device->UpdateTexture(source.Get(), dest.Get()), D3D_OK);
    for (UINT level = 0; level < dest->GetLevelCount(); ++level)
    {
        D3DSURFACE_DESC desc;
        dest->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        SELFTEST_HR(dest->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The source has levels of 16, 8, 4, 2 and 1, the destination of 8, 4, 2 and 1.
        // Destination level 0 must therefore hold source level 1, whose seed is 3, and so on down
        // the chain.
        const bool same = Matches(locked, desc.Width * 4, desc.Height, uint8_t((level + 1) * 3));
        dest->UnlockRect(level);
        SELFTEST_TRUE(same, "level " + std::to_string(level) + " was not copied from source level " +
                                std::to_string(level + 1));
    }
    // The source must be in system memory and the destination in the default pool, so the swapped
    // pair is an error.
    SELFTEST_HR(device->UpdateTexture(dest.Get(), source.Get()), D3DERR_INVALIDCALL);
    return true;
}

bool CubeFacesAndVolumeSlicesKeepTheirOwnBytes(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DCubeTexture9> cube;
    SELFTEST_HR(device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.Out(), nullptr), D3D_OK);
    for (UINT face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked;
        SELFTEST_HR(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        // A face row is 8 texels of 4 bytes, so 32 bytes, and there are 8 rows. All six faces are
        // filled before the first is read, so faces that share storage would overwrite one another
        // and be caught.
        Fill(locked, 32, 8, uint8_t(face * 11));
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    for (UINT face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked;
        SELFTEST_HR(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const bool same = Matches(locked, 32, 8, uint8_t(face * 11));
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
        SELFTEST_TRUE(same, "cube face " + std::to_string(face) + " did not keep its bytes");
    }
    Ref<IDirect3DVolumeTexture9> volume;
    SELFTEST_HR(device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, volume.Out(), nullptr),
                D3D_OK);
    D3DLOCKED_BOX box;
    SELFTEST_HR(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // Four texels of 4 bytes make a row of at least 16 bytes, and four rows make a slice.
    SELFTEST_TRUE(box.RowPitch >= 16 && box.SlicePitch >= box.RowPitch * 4, "volume pitches are too small");
    // The first byte of the last slice, reached through the whole volume's slice pitch.
    static_cast<uint8_t*>(box.pBits)[3 * box.SlicePitch] = 0x99;
    volume->UnlockBox(0);
    // Front 3 and back 4 select the last slice alone, so the locked pointer must start at the byte
    // just written. That ties the box's offset to the slice pitch of the first lock.
    const D3DBOX last{0, 0, 4, 4, 3, 4};
    SELFTEST_HR(volume->LockBox(0, &box, &last, D3DLOCK_READONLY), D3D_OK);
    const bool kept = static_cast<uint8_t*>(box.pBits)[0] == 0x99;
    volume->UnlockBox(0);
    SELFTEST_TRUE(kept, "the last slice did not keep its byte");
    return true;
}

bool DrawsNeedASceneAndTheirData(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // A position of 16 bytes and a colour of 4 make the stride of 20 used throughout. The end
    // marker counts as an element, which is why the declaration reports 3.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    Ref<IDirect3DVertexDeclaration9> declaration;
    SELFTEST_HR(device->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
    UINT count = 0;
    SELFTEST_HR(declaration->GetDeclaration(nullptr, &count), D3D_OK);
    SELFTEST_TRUE(count == 3, "the declaration does not give back 3 elements");
    Ref<IDirect3DVertexBuffer9> buffer;
    SELFTEST_HR(device->CreateVertexBuffer(4 * 20, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(device->SetVertexDeclaration(declaration.Get()), D3D_OK);
    SELFTEST_HR(device->SetStreamSource(0, buffer.Get(), 0, 20), D3D_OK);
    // Stream and declaration are in place, so what is missing here is the scene. The same draw
    // passes once BeginScene has been called.
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->BeginScene(), D3D_OK);
    SELFTEST_HR(device->BeginScene(), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The buffer holds four vertices. A strip of two triangles uses four, so starting at vertex 1
    // would need a fifth.
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    const uint16_t indices[3] = {0, 1, 2};
    const float vertices[3][5] = {};
    // The indices and vertices come from plain arrays, and this kind of draw uses stream 0 for
    // them. It leaves the stream unbound, so the managed buffer set above is gone when
    // GetStreamSource asks.
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices, 20),
                D3D_OK);
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    SELFTEST_HR(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    SELFTEST_TRUE(stream == nullptr, "a user-pointer draw left stream 0 bound");
    SELFTEST_HR(device->EndScene(), D3D_OK);
    // One EndScene for each BeginScene; the BeginScene refused above did not open a second scene.
    SELFTEST_HR(device->EndScene(), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    return true;
}

bool ViewportDepthBoundsFollowDirect3D(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // A reversed depth range is a viewport like any other; bounds outside
    // 0..1 are not.
    D3DVIEWPORT9 reversed{0, 0, 64, 48, 1.0f, 0.0f};
    SELFTEST_HR(device->SetViewport(&reversed), D3D_OK);
    D3DVIEWPORT9 back;
    SELFTEST_HR(device->GetViewport(&back), D3D_OK);
    // The near and far bounds must come back as given, not sorted.
    SELFTEST_TRUE(back.MinZ == 1.0f && back.MaxZ == 0.0f, "the reversed depth range did not read back");
    D3DVIEWPORT9 below{0, 0, 64, 48, -0.5f, 1.0f};
    SELFTEST_HR(device->SetViewport(&below), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 above{0, 0, 64, 48, 0.0f, 1.5f};
    SELFTEST_HR(device->SetViewport(&above), D3DERR_INVALIDCALL);
    // A width of 0 is refused, unlike an empty scissor rectangle, which
    // ScissorRectanglesStayInsideTheirBounds accepts.
    D3DVIEWPORT9 empty{0, 0, 0, 48, 0.0f, 1.0f};
    SELFTEST_HR(device->SetViewport(&empty), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetViewport(nullptr), D3DERR_INVALIDCALL);
    return true;
}

bool MultiplyTransformPutsTheGivenMatrixFirst(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    D3DMATRIX scale = D3DIdentityMatrix();
    // A scale of 3 and a translation of 2 give different products in the two orders: translate
    // times scale leaves 2 x 3 = 6 in _41, scale times translate leaves 2. The one element tells
    // which order was used.
    scale._11 = 3.0f;
    D3DMATRIX translate = D3DIdentityMatrix();
    translate._41 = 2.0f;
    SELFTEST_HR(device->SetTransform(D3DTS_WORLD, &scale), D3D_OK);
    SELFTEST_HR(device->MultiplyTransform(D3DTS_WORLD, &translate), D3D_OK);
    D3DMATRIX world;
    SELFTEST_HR(device->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    // translate * scale: the translation is scaled too.
    SELFTEST_TRUE(world._41 == 6.0f && world._11 == 3.0f,
                  "the world matrix became " + std::to_string(world._41) + ", not translate * scale");
    // Neither a number that names no transform nor a null matrix is taken.
    SELFTEST_HR(device->MultiplyTransform(D3DTRANSFORMSTATETYPE(4), &translate), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->MultiplyTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
    return true;
}

bool ScissorRectanglesStayInsideTheirBounds(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    struct Case
    {
        RECT rect;
        HRESULT wanted;
    };
    // The first two rows are good, the second being empty but in order. The rest have a negative
    // corner or a left or top side past its opposite.
    const Case cases[] = {
        {{4, 4, 32, 24}, D3D_OK},
        {{8, 8, 8, 8}, D3D_OK},
        {{-1, 0, 8, 8}, D3DERR_INVALIDCALL},
        {{0, -1, 8, 8}, D3DERR_INVALIDCALL},
        {{9, 0, 8, 8}, D3DERR_INVALIDCALL},
        {{0, 9, 8, 8}, D3DERR_INVALIDCALL},
    };
    const RECT kept{1, 2, 3, 4};
    for (const Case& c : cases)
    {
        // Set anew before each case, so that a refused rectangle can be seen to leave the earlier
        // one in place rather than a half-written one.
        SELFTEST_HR(device->SetScissorRect(&kept), D3D_OK);
        SELFTEST_HR(device->SetScissorRect(&c.rect), c.wanted);
        RECT back{};
        SELFTEST_HR(device->GetScissorRect(&back), D3D_OK);
        const RECT& wanted = c.wanted == D3D_OK ? c.rect : kept;
        SELFTEST_TRUE(std::memcmp(&back, &wanted, sizeof(RECT)) == 0, "a scissor rectangle from " +
                                                                          std::to_string(c.rect.left) +
                                                                          " did not read back as set");
    }
    SELFTEST_HR(device->SetScissorRect(nullptr), D3DERR_INVALIDCALL);
    return true;
}

bool TexturesBindByPoolAndSampler(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DTexture9> managed;
    Ref<IDirect3DTexture9> system;
    Ref<IDirect3DTexture9> scratch;
    SELFTEST_HR(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.Out(), nullptr), D3D_OK);
    SELFTEST_HR(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, system.Out(), nullptr), D3D_OK);
    SELFTEST_HR(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, scratch.Out(), nullptr), D3D_OK);
    SELFTEST_HR(device->SetTexture(0, managed.Get()), D3D_OK);
    // System-memory and scratch textures are for the processor's use and cannot be bound for
    // drawing. The device's stage 1 must stay empty after both refusals, which is read back below.
    SELFTEST_HR(device->SetTexture(1, system.Get()), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetTexture(1, scratch.Get()), D3DERR_INVALIDCALL);
    // Pixel samplers end at 15.
    SELFTEST_HR(device->SetTexture(16, managed.Get()), D3DERR_INVALIDCALL);
    // Vertex programs 2.0 read no textures: their samplers stay empty.
    SELFTEST_HR(device->SetTexture(D3DVERTEXTEXTURESAMPLER0, managed.Get()), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetTexture(D3DDMAPSAMPLER, managed.Get()), D3DERR_INVALIDCALL);
    // Clearing a vertex sampler is accepted where binding a texture to it is not, so code that
    // unbinds all slots gets no error.
    SELFTEST_HR(device->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr), D3D_OK);
    Ref<IDirect3DBaseTexture9> bound;
    SELFTEST_HR(device->GetTexture(0, bound.Out()), D3D_OK);
    SELFTEST_TRUE(bound.Get() == managed.Get(), "stage 0 does not hold the managed texture");
    // Out() releases the reference to stage 0's texture before GetTexture writes this answer, so
    // one Ref serves both questions.
    SELFTEST_HR(device->GetTexture(1, bound.Out()), D3D_OK);
    SELFTEST_TRUE(bound.Get() == nullptr, "a refused texture was bound");
    SELFTEST_HR(device->SetTexture(0, nullptr), D3D_OK);
    return true;
}

bool MoreLightsThanActiveOnesCanBeEnabled(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // Only the first lights that fit are lit; enabling more is no error.
    for (DWORD index = 0; index < 10; ++index)
        SELFTEST_HR(device->LightEnable(index * 1000, TRUE), D3D_OK);
    // Index 9000 is the tenth light, 9 x 1000. The indices are spread out to show that they are
    // names for lights and need not be consecutive or small.
    BOOL enabled = FALSE;
    SELFTEST_HR(device->GetLightEnable(9000, &enabled), D3D_OK);
    SELFTEST_TRUE(enabled == TRUE, "the tenth light is not enabled");
    D3DLIGHT9 light{};
    // Light types begin at 1, so 0 is no type. The second call differs only in the type, so the
    // index of 70000, beyond 16 bits, is shown not to be the cause.
    light.Type = D3DLIGHTTYPE(0);
    SELFTEST_HR(device->SetLight(70000, &light), D3DERR_INVALIDCALL);
    light.Type = D3DLIGHT_POINT;
    SELFTEST_HR(device->SetLight(70000, &light), D3D_OK);
    return true;
}

bool UserPointerDrawsUnbindWhatTheyReplace(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    Ref<IDirect3DVertexBuffer9> buffer;
    Ref<IDirect3DIndexBuffer9> indices;
    SELFTEST_HR(device->CreateVertexBuffer(3 * 20, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(device->CreateIndexBuffer(6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, indices.Out(),
                                          nullptr),
                D3D_OK);
    SELFTEST_HR(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    // Called again after a draw, since a draw from user memory removes what it replaces.
    auto bindBoth = [&]() {
        return SUCCEEDED(device->SetStreamSource(0, buffer.Get(), 0, 20)) && SUCCEEDED(device->SetIndices(indices.Get()));
    };
    // Answers which of the two is bound. The getters add references to what they return; the local
    // Refs give those back, so asking does not change the counts.
    auto bound = [&](bool& stream, bool& index) {
        Ref<IDirect3DVertexBuffer9> held;
        Ref<IDirect3DIndexBuffer9> heldIndices;
        UINT offset = 0;
        UINT stride = 0;
        device->GetStreamSource(0, held.Out(), &offset, &stride);
        device->GetIndices(heldIndices.Out());
        stream = held.Get() != nullptr;
        index = heldIndices.Get() != nullptr;
    };
    const float vertices[3][5] = {};
    const uint16_t list[3] = {0, 1, 2};
    bool stream = false;
    bool index = false;
    // A draw refused outside a scene leaves the bindings alone.
    SELFTEST_TRUE(bindBoth(), "stream 0 and the indices could not be bound");
    // No scene is open, so the draw fails its checks before anything is replaced.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3DERR_INVALIDCALL);
    bound(stream, index);
    SELFTEST_TRUE(stream && index, "a refused user-pointer draw unbound stream 0 or the indices");
    SELFTEST_HR(device->BeginScene(), D3D_OK);
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3D_OK);
    bound(stream, index);
    // This draw brings vertices but no indices, so the index buffer stays bound. The indexed form
    // below brings both and unbinds both.
    SELFTEST_TRUE(!stream && index, "DrawPrimitiveUP must unbind stream 0 and only it");
    SELFTEST_TRUE(bindBoth(), "stream 0 and the indices could not be bound again");
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, list, D3DFMT_INDEX16, vertices, 20),
                D3D_OK);
    bound(stream, index);
    SELFTEST_TRUE(!stream && !index, "DrawIndexedPrimitiveUP must unbind stream 0 and the indices");
    SELFTEST_HR(device->EndScene(), D3D_OK);
    return true;
}

bool ClearChecksItsArguments(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    const D3DRECT rect{0, 0, 8, 8};
    // A count and a rectangle list go together: one without the other is refused, whichever is
    // missing. The next three calls ask for nothing to clear and then for depths outside 0 to 1.
    SELFTEST_HR(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->Clear(0, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, -0.5f, 0), D3DERR_INVALIDCALL);
    // The automatic depth surface has both depth and stencil, so all three can be cleared at once.
    SELFTEST_HR(device->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 3), D3D_OK);
    // Stencil needs a depth surface with stencil bits; depth needs one at all.
    Ref<IDirect3DSurface9> depth16;
    SELFTEST_HR(device->CreateDepthStencilSurface(64, 48, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, depth16.Out(),
                                                  nullptr),
                D3D_OK);
    SELFTEST_HR(device->SetDepthStencilSurface(depth16.Get()), D3D_OK);
    // D16 has depth alone, so the stencil clear fails and the depth clear after it passes.
    SELFTEST_HR(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    SELFTEST_HR(device->SetDepthStencilSurface(nullptr), D3D_OK);
    SELFTEST_HR(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // A colour clear does not depend on the depth surface, so it still works with none bound.
    SELFTEST_HR(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    return true;
}

// The copies' and fills' rules: pools, kinds, locks and rectangles. Each row
// is refused first; once what it breaks is mended the same call goes through.
bool CopiesCheckTheirArguments(D3DSelftestContext& context, std::string& reason)
{
    // Each surface stands for one property that the copies look at: system memory, a plain
    // default-pool surface, a lockable target and an unlockable one. All are 16 x 16 in one
    // format, so size and format are never the reason for a refusal.
    SELFTEST_DEVICE(device);
    Ref<IDirect3DSurface9> system;
    Ref<IDirect3DSurface9> plain;
    Ref<IDirect3DSurface9> target;
    Ref<IDirect3DSurface9> other;
    SELFTEST_HR(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, system.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, plain.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, target.Out(),
                                           nullptr),
                D3D_OK);
    SELFTEST_HR(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, other.Out(),
                                           nullptr),
                D3D_OK);
    Ref<IDirect3DTexture9> flatSource;
    Ref<IDirect3DCubeTexture9> cube;
    SELFTEST_HR(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, flatSource.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(device->CreateCubeTexture(16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, cube.Out(), nullptr), D3D_OK);
    // UpdateSurface writes into a texture level.
    Ref<IDirect3DTexture9> card;
    Ref<IDirect3DSurface9> level;
    SELFTEST_HR(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, card.Out(), nullptr), D3D_OK);
    SELFTEST_HR(card->GetSurfaceLevel(0, level.Out()), D3D_OK);
    // One column too wide, against the same rectangle ending at 16. The pair serves each row that
    // tests bounds.
    const RECT outside{8, 8, 17, 12};
    const RECT inside{8, 8, 16, 12};
    // The inside rectangle is 8 wide, so placed at x 10 it would end at 18, past the 16 columns;
    // at x 0 it fits.
    const POINT pushedOut{10, 0};
    const POINT corner{0, 0};
    D3DLOCKED_RECT locked;
    struct Row
    {
        const char* what;
        IDirect3DSurface9* lock; // locked while the call is refused
        // Makes the faulty call for false and the corrected one for true. Where the row's fault is
        // a lock, the argument is ignored, because unlocking the surface is the correction. The
        // lambdas capture by reference and are used within this function only.
        std::function<HRESULT(bool mended)> call;
    };
    const Row rows[] = {
        {"UpdateSurface from a locked surface", system.Get(),
         [&](bool) { return device->UpdateSurface(system.Get(), nullptr, level.Get(), nullptr); }},
        {"UpdateSurface from a rectangle outside its surface", nullptr,
         [&](bool mended) {
             return device->UpdateSurface(system.Get(), mended ? &inside : &outside, level.Get(), nullptr);
         }},
        {"UpdateSurface to a point that pushes the rectangle out", nullptr,
         [&](bool mended) {
             return device->UpdateSurface(system.Get(), &inside, level.Get(), mended ? &corner : &pushedOut);
         }},
        {"StretchRect from a locked target", target.Get(),
         [&](bool) { return device->StretchRect(target.Get(), nullptr, other.Get(), nullptr, D3DTEXF_NONE); }},
        {"StretchRect into a rectangle outside", nullptr,
         [&](bool mended) {
             // StretchRect may change the size, so the whole 16 x 16 source going into the 8 x 4
             // inside rectangle is a good call.
             return device->StretchRect(target.Get(), nullptr, other.Get(), mended ? &inside : &outside, D3DTEXF_POINT);
         }},
        {"StretchRect from system memory", nullptr,
         [&](bool mended) {
             return device->StretchRect(mended ? target.Get() : system.Get(), nullptr, other.Get(), nullptr,
                                        D3DTEXF_NONE);
         }},
        {"StretchRect into a plain surface", nullptr,
         [&](bool mended) {
             // The destination has to be a render target. The plain surface is in the right pool
             // but is not one.
             return device->StretchRect(target.Get(), nullptr, mended ? other.Get() : plain.Get(), nullptr,
                                        D3DTEXF_NONE);
         }},
        {"ColorFill of a locked target", target.Get(),
         [&](bool) { return device->ColorFill(target.Get(), nullptr, 0xFF00FF00); }},
        {"ColorFill of a rectangle outside", nullptr,
         [&](bool mended) { return device->ColorFill(other.Get(), mended ? &inside : &outside, 0xFF00FF00); }},
        {"ColorFill of system memory", nullptr,
         [&](bool mended) { return device->ColorFill(mended ? other.Get() : system.Get(), nullptr, 0xFF00FF00); }},
        {"GetRenderTargetData into a locked surface", system.Get(),
         [&](bool) { return device->GetRenderTargetData(other.Get(), system.Get()); }},
        {"GetRenderTargetData from a plain surface", nullptr,
         [&](bool mended) { return device->GetRenderTargetData(mended ? other.Get() : plain.Get(), system.Get()); }},
        {"UpdateTexture from a 2D texture into a cube", nullptr,
         [&](bool mended) -> HRESULT {
             // The faulty call pairs a flat texture with a cube; the corrected one makes a flat
             // destination of the same size on the spot. A failure to make it is returned as the
             // result, so it shows up as the corrected call failing.
             if (!mended)
                 return device->UpdateTexture(flatSource.Get(), cube.Get());
             Ref<IDirect3DTexture9> flat;
             const HRESULT made =
                 device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, flat.Out(), nullptr);
             return FAILED(made) ? made : device->UpdateTexture(flatSource.Get(), flat.Get());
         }},
    };
    for (const Row& row : rows)
    {
        if (row.lock != nullptr)
            SELFTEST_HR(row.lock->LockRect(&locked, nullptr, 0), D3D_OK);
        // Both calls are made and the lock is ended before either result is judged, so a failing
        // row does not leave its surface locked.
        const HRESULT refused = row.call(false);
        if (row.lock != nullptr)
            row.lock->UnlockRect();
        const HRESULT mended = row.call(true);
        SELFTEST_TRUE(refused == D3DERR_INVALIDCALL, std::string(row.what) + " gave " + Result(refused));
        SELFTEST_TRUE(mended == D3D_OK, std::string(row.what) + ", mended, gave " + Result(mended));
    }
    return true;
}

bool DrawsCheckTheirArgumentsFirst(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    D3DCAPS9 caps;
    SELFTEST_HR(device->GetDeviceCaps(&caps), D3D_OK);
    const float vertices[6][5] = {};
    SELFTEST_HR(device->BeginScene(), D3D_OK);
    // Nothing says what a vertex holds yet.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    // A draw of no primitives is an error here, not a draw that does nothing.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertices, 20), D3DERR_INVALIDCALL);
    // Primitive types run from 1 to 6, so 0 and 7 are the values just outside.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPRIMITIVETYPE(0), 1, vertices, 20), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPRIMITIVETYPE(7), 1, vertices, 20), D3DERR_INVALIDCALL);
    // A point takes one vertex, so the count alone is at fault. The array holds only six vertices,
    // so the refusal must come before any of the memory is read.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_POINTLIST, caps.MaxPrimitiveCount + 1, vertices, 20),
                D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 20), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 0), D3DERR_INVALIDCALL);
    // Two triangles take all six vertices, the most this array allows.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, 20), D3D_OK);
    // No index buffer has been set on this device.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 0), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->EndScene(), D3D_OK);
    return true;
}

// Fills a buffer through a whole-buffer lock.
template <class Buffer>
bool FillBuffer(Buffer* buffer, const void* data, UINT size)
{
    // The caller keeps size within the buffer, since the lock covers all of it and the copy is not
    // bounded by it. The checks pass the same size they created the buffer with.
    void* bytes = nullptr;
    if (FAILED(buffer->Lock(0, 0, &bytes, 0)) || bytes == nullptr)
        return false;
    std::memcpy(bytes, data, size);
    return SUCCEEDED(buffer->Unlock());
}

bool IndexedDrawsStayInTheirRange(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // Six vertices of XYZRHW | DIFFUSE (20 bytes).
    Ref<IDirect3DVertexBuffer9> buffer;
    SELFTEST_HR(device->CreateVertexBuffer(6 * 20, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer.Out(), nullptr),
                D3D_OK);
    // Indices 0 1 2 | 3 4 5 | 0 1 5; the last triangle spans 0..5.
    const uint16_t list[9] = {0, 1, 2, 3, 4, 5, 0, 1, 5};
    Ref<IDirect3DIndexBuffer9> system;
    Ref<IDirect3DIndexBuffer9> card;
    SELFTEST_HR(device->CreateIndexBuffer(sizeof list, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, system.Out(), nullptr),
                D3D_OK);
    SELFTEST_HR(device->CreateIndexBuffer(sizeof list, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                          card.Out(), nullptr),
                D3D_OK);
    SELFTEST_TRUE(FillBuffer(system.Get(), list, sizeof list) && FillBuffer(card.Get(), list, sizeof list),
                  "the index buffers could not be filled");
    SELFTEST_HR(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    SELFTEST_HR(device->SetStreamSource(0, buffer.Get(), 0, 20), D3D_OK);
    SELFTEST_HR(device->SetIndices(system.Get()), D3D_OK);
    SELFTEST_HR(device->BeginScene(), D3D_OK);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 3), D3D_OK);
    // Starting at index 3 reads 3, 4, 5, which fits the declared range of three vertices from 3.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 3, 3, 1), D3D_OK);
    // A system-memory index outside MinVertexIndex .. MinVertexIndex + NumVertices - 1.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2), D3DERR_INVALIDCALL);
    // The range starts at 1 and the triangle uses vertex 0, so it fails from below. The next call
    // fails from above: its triangle is 0 1 5 and the range ends at 4.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 1, 5, 0, 1), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 6, 1), D3DERR_INVALIDCALL);
    // BaseVertexIndex moves the range; it may be negative while the first vertex is not.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -3, 3, 3, 3, 1), D3D_OK);
    // The base moves vertex 0 to -1, before the start of the buffer. In the accepted call just
    // above, -3 + 3 gives 0.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // Past the vertices of the buffer, or past the indices.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 6, 0, 3), D3DERR_INVALIDCALL);
    // Seven vertices are declared and the buffer has six. The range itself is refused, although
    // the triangle 0 1 2 stays well inside the buffer.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 7, 0, 1), D3DERR_INVALIDCALL);
    // Three triangles from index 1 would read up to index 9, and the last of the nine is number 8.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 1, 3), D3DERR_INVALIDCALL);
    // An empty vertex range can hold no index.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 0, 1), D3DERR_INVALIDCALL);
    // The indices of the card pools are read as well: a back end fetches
    // vertices with them. The declared range must still lie inside the stream.
    SELFTEST_HR(device->SetIndices(card.Get()), D3D_OK);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 3), D3D_OK);
    // The managed indices give the same answers as the system-memory ones: the second triangle, 3
    // 4 5, is outside the three declared vertices. The calls below repeat the low end, the overrun
    // and the negative start from above.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 1, 5, 0, 1), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 6, 0, 3), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // User-pointer indices are always read.
    const float vertices[6][5] = {};
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, 3, list, D3DFMT_INDEX16, vertices, 20),
                D3D_OK);
    // The pointer is moved to the second triangle, whose indices 3 4 5 count from the start of the
    // vertex array, not from the minimum.
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 3, 3, 1, list + 3, D3DFMT_INDEX16, vertices, 20),
                D3D_OK);
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 5, 3, list, D3DFMT_INDEX16, vertices, 20),
                D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 5, 1, list, D3DFMT_INDEX16, vertices, 20),
                D3DERR_INVALIDCALL);
    // Cut to 16 bits, 0x10002 would be 2 and pass. Expecting a refusal proves that 32-bit indices
    // are compared at full width.
    const uint32_t wide[3] = {0, 1, 0x10002};
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, wide, D3DFMT_INDEX32, vertices, 20),
                D3DERR_INVALIDCALL);
    // The same range with good 16-bit indices, to show that the refusal above was about the index.
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, list, D3DFMT_INDEX16, vertices, 20),
                D3D_OK);
    SELFTEST_HR(device->EndScene(), D3D_OK);
    return true;
}

bool DrawsReadInsideTheirStreams(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // Positions on stream 0, colours on stream 1.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    Ref<IDirect3DVertexDeclaration9> declaration;
    SELFTEST_HR(device->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
    Ref<IDirect3DVertexBuffer9> positions;
    Ref<IDirect3DVertexBuffer9> colours;
    Ref<IDirect3DIndexBuffer9> indices;
    SELFTEST_HR(device->CreateVertexBuffer(6 * 16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, positions.Out(), nullptr),
                D3D_OK);
    // Three colours against six positions, so the colour stream is the one that runs out first in
    // each test below.
    SELFTEST_HR(device->CreateVertexBuffer(3 * 4, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, colours.Out(), nullptr),
                D3D_OK);
    const uint16_t list[3] = {0, 1, 2};
    SELFTEST_HR(device->CreateIndexBuffer(sizeof list, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, indices.Out(), nullptr),
                D3D_OK);
    SELFTEST_TRUE(FillBuffer(indices.Get(), list, sizeof list), "the indices could not be filled");
    SELFTEST_HR(device->SetVertexDeclaration(declaration.Get()), D3D_OK);
    SELFTEST_HR(device->SetStreamSource(0, positions.Get(), 0, 16), D3D_OK);
    SELFTEST_HR(device->SetIndices(indices.Get()), D3D_OK);
    SELFTEST_HR(device->BeginScene(), D3D_OK);
    // Stream 1 is read but not bound.
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetStreamSource(1, colours.Get(), 0, 4), D3D_OK);
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // The colours hold three vertices; an offset or a start past them.
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3DERR_INVALIDCALL);
    // Two triangles need six colours.
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    // Skipping 4 bytes leaves two colours for a triangle that needs three. The stream is then put
    // back to offset 0, so that the next draws fail for their own reasons.
    SELFTEST_HR(device->SetStreamSource(1, colours.Get(), 4, 4), D3D_OK);
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetStreamSource(1, colours.Get(), 0, 4), D3D_OK);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
    // The base of 1 moves the vertices to 1 to 3, and there is no fourth colour.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // A stride of 0 on a stream a draw reads.
    SELFTEST_HR(device->SetStreamSource(1, colours.Get(), 0, 0), D3D_OK);
    // Setting a stride of 0 is accepted; it is the draw that refuses to read the stream with it.
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // Instances: an indexed draw reads a stream of instance data once every
    // `divisor` instances, from its start, whatever the vertices.
    SELFTEST_HR(device->SetStreamSource(1, colours.Get(), 0, 4), D3D_OK);
    SELFTEST_HR(device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 2), D3D_OK);
    // Six instances with a new colour every two use 6 / 2 = 3 colours, exactly what the stream
    // holds.
    SELFTEST_HR(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 6), D3D_OK);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
    // Seven instances read four colours.
    SELFTEST_HR(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 7), D3D_OK);
    // 7 / 2 is rounded up, since the last colour is needed even for a single instance.
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // A draw that is not indexed reads every stream per vertex.
    SELFTEST_HR(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 6), D3D_OK);
    // The stream frequencies still ask for instances, yet vertices 3 to 5 need colours 3 to 5,
    // which do not exist.
    SELFTEST_HR(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3DERR_INVALIDCALL);
    // A frequency of 1 is the ordinary per-vertex reading. With both streams back to it, an
    // indexed draw from base 3 is measured per vertex again and refused.
    SELFTEST_HR(device->SetStreamSourceFreq(0, 1), D3D_OK);
    SELFTEST_HR(device->SetStreamSourceFreq(1, 1), D3D_OK);
    SELFTEST_HR(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // User-pointer draws read stream 0 alone, each element inside the stride.
    const float vertices[3][5] = {};
    // The declaration still takes its colours from stream 1, which a user-pointer draw does not
    // have.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    // The colour starts at byte 16, so a stride of 16 ends before it; 20 holds both. The indexed
    // form follows the same rule.
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, list, D3DFMT_INDEX16, vertices, 16),
                D3DERR_INVALIDCALL);
    SELFTEST_HR(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3D_OK);
    SELFTEST_HR(device->EndScene(), D3D_OK);
    return true;
}

bool DeclarationsFollowTheElementRules(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    struct Case
    {
        const char* what;
        D3DVERTEXELEMENT9 element;
        HRESULT wanted;
    };
    // Each row is one element checked by itself, and most of the bad ones differ from a good one
    // in a single field. The limits are tried just past their ends: streams go to 15, and usage
    // indices to 15 with 15 itself accepted.
    const Case cases[] = {
        {"a float3 position", {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3D_OK},
        {"a packed normal", {0, 0, D3DDECLTYPE_DEC3N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0}, D3D_OK},
        {"an offset off the 4-byte grid", {0, 2, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
         D3DERR_INVALIDCALL},
        {"stream 16", {16, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
         D3DERR_INVALIDCALL},
        {"an unused type", {0, 0, D3DDECLTYPE_UNUSED, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
         D3DERR_INVALIDCALL},
        {"an unknown usage", {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, BYTE(D3DDECLUSAGE_SAMPLE + 1), 0},
         D3DERR_INVALIDCALL},
        {"a tessellation method", {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_PARTIALU, D3DDECLUSAGE_POSITION, 0},
         D3DERR_INVALIDCALL},
        {"a displacement lookup", {0, 0, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_LOOKUP, D3DDECLUSAGE_SAMPLE, 0},
         D3DERR_INVALIDCALL},
        {"usage index 15", {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 15}, D3D_OK},
        {"usage index 16", {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 16},
         D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        // The end marker is added here, so the table can hold the bare element.
        const D3DVERTEXELEMENT9 elements[] = {c.element, D3DDECL_END()};
        Ref<IDirect3DVertexDeclaration9> declaration;
        const HRESULT got = device->CreateVertexDeclaration(elements, declaration.Out());
        SELFTEST_TRUE(got == c.wanted, std::string(c.what) + " gave " + Result(got) + ", not " + Result(c.wanted));
    }
    // The two elements differ in type and offset but share usage and index, which is enough to
    // refuse them: a program could not tell which one it is to read.
    const D3DVERTEXELEMENT9 twice[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    Ref<IDirect3DVertexDeclaration9> declaration;
    SELFTEST_HR(device->CreateVertexDeclaration(twice, declaration.Out()), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->CreateVertexDeclaration(nullptr, declaration.Out()), D3DERR_INVALIDCALL);
    return true;
}

bool FlexibleFormatsBindTheirOwnDeclaration(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // The position takes 12 bytes, so the colour lies at 12 and the texture coordinates at 16.
    SELFTEST_HR(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    Ref<IDirect3DVertexDeclaration9> bound;
    SELFTEST_HR(device->GetVertexDeclaration(bound.Out()), D3D_OK);
    SELFTEST_TRUE(bound.Get() != nullptr, "a flexible format bound no declaration");
    D3DVERTEXELEMENT9 elements[5] = {};
    // Holds the room in the array on the way in and the number of elements on the way out. Three
    // elements and the end marker, with stream 0xFF, make 4, so one place is left over.
    UINT count = 5;
    SELFTEST_HR(bound->GetDeclaration(elements, &count), D3D_OK);
    SELFTEST_TRUE(count == 4 && elements[1].Usage == D3DDECLUSAGE_COLOR && elements[1].Offset == 12 &&
                      elements[2].Usage == D3DDECLUSAGE_TEXCOORD && elements[2].Offset == 16 &&
                      elements[3].Stream == 0xFF,
                  "the format's declaration does not hold position, colour and one coordinate set");
    // Setting the same format again binds the same declaration.
    SELFTEST_HR(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    Ref<IDirect3DVertexDeclaration9> again;
    SELFTEST_HR(device->GetVertexDeclaration(again.Out()), D3D_OK);
    // The same object, not merely an equal one, so a caller that sets its format before each draw
    // does not pile up declarations.
    SELFTEST_TRUE(again.Get() == bound.Get(), "the same format bound another declaration");
    // Format 0 leaves the declaration and reads back 0.
    SELFTEST_HR(device->SetFVF(0), D3D_OK);
    // Starts at 1 so that a GetFVF that wrote nothing could not pass as 0.
    DWORD fvf = 1;
    SELFTEST_HR(device->GetFVF(&fvf), D3D_OK);
    SELFTEST_TRUE(fvf == 0, "format 0 did not read back");
    SELFTEST_HR(device->GetVertexDeclaration(again.Out()), D3D_OK);
    SELFTEST_TRUE(again.Get() == bound.Get(), "format 0 unbound the declaration");
    // A normal without a position describes no vertex. The next format names the last blend weight
    // as packed indices without having any blend weights.
    SELFTEST_HR(device->SetFVF(D3DFVF_NORMAL), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetFVF(D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4), D3DERR_INVALIDCALL);
    return true;
}

bool SamplerSlotsAndStageNumbersFollowDirect3D(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // The displacement-map and vertex samplers keep their states like the
    // pixel samplers, starting from the same defaults.
    for (DWORD sampler : {DWORD(D3DDMAPSAMPLER), DWORD(D3DVERTEXTEXTURESAMPLER0), DWORD(D3DVERTEXTEXTURESAMPLER3)})
    {
        // A second read after the write shows that the new value is kept in each of these
        // samplers, whose numbers lie far above the 16 pixel samplers.
        DWORD value = 0;
        SELFTEST_HR(device->GetSamplerState(sampler, D3DSAMP_ADDRESSU, &value), D3D_OK);
        SELFTEST_TRUE(value == D3DTADDRESS_WRAP, "sampler " + std::to_string(sampler) + " starts at " +
                                                     std::to_string(value));
        SELFTEST_HR(device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        SELFTEST_HR(device->GetSamplerState(sampler, D3DSAMP_ADDRESSU, &value), D3D_OK);
        SELFTEST_TRUE(value == D3DTADDRESS_CLAMP, "sampler " + std::to_string(sampler) + " did not keep its state");
    }
    DWORD value = 0;
    // Number 16 falls between the pixel samplers and the displacement-map sampler, so it belongs
    // to neither.
    SELFTEST_HR(device->GetSamplerState(16, D3DSAMP_ADDRESSU, &value), D3DERR_INVALIDCALL);
    // Sampler state numbers start at 1; this call and the next take the values just outside both
    // ends.
    SELFTEST_HR(device->SetSamplerState(0, D3DSAMPLERSTATETYPE(0), 1), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetSamplerState(0, D3DSAMPLERSTATETYPE(D3DSAMP_DMAPOFFSET + 1), 1), D3DERR_INVALIDCALL);
    // Numbers between the stage states name none.
    SELFTEST_HR(device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(12), 1), D3DERR_INVALIDCALL);
    // The number 25 lies between two stage states, as 12 does above, and reading is refused just
    // as writing is.
    SELFTEST_HR(device->GetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(25), &value), D3DERR_INVALIDCALL);
    // The last stage, with a value that differs in each byte, so a swapped or cut value would not
    // compare equal.
    SELFTEST_HR(device->SetTextureStageState(7, D3DTSS_CONSTANT, 0x12345678), D3D_OK);
    SELFTEST_HR(device->GetTextureStageState(7, D3DTSS_CONSTANT, &value), D3D_OK);
    SELFTEST_TRUE(value == 0x12345678, "stage 7's constant did not read back");
    return true;
}

bool CapsComeFromTheOneTable(D3DSelftestContext& context, std::string& reason)
{
    D3DCAPS9 adapter;
    SELFTEST_HR(context.d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &adapter), D3D_OK);
    // The shader model of the compiled-program record, which the HLSL path writes.
    SELFTEST_TRUE(adapter.VertexShaderVersion == D3DVS_VERSION(2, 0), "the vertex shader version is not 2.0");
    // These are exact versions, not minimums: a back end that offered a higher model would fail
    // here.
    SELFTEST_TRUE(adapter.PixelShaderVersion == D3DPS_VERSION(2, 0), "the pixel shader version is not 2.0");
    SELFTEST_TRUE((adapter.CursorCaps & D3DCURSORCAPS_COLOR) != 0, "no colour cursor");
    SELFTEST_TRUE((adapter.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0, "no separate alpha blending");
    SELFTEST_TRUE((adapter.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0, "no two-sided stencil");
    SELFTEST_TRUE(adapter.MaxTextureBlendStages == kD3DTextureStages && adapter.MaxSimultaneousTextures == 8,
                  "not eight texture stages");
    // The texture size is a lower bound, so back ends may offer more.
    SELFTEST_TRUE(adapter.MaxTextureWidth >= 2048 && adapter.MaxTextureHeight >= 2048, "textures below 2048 texels");
    SELFTEST_DEVICE(device);
    D3DCAPS9 ofDevice;
    SELFTEST_HR(device->GetDeviceCaps(&ofDevice), D3D_OK);
    // A few fields stand for the whole structure: the versions, the texture width and the texture
    // operations.
    SELFTEST_TRUE(ofDevice.VertexShaderVersion == adapter.VertexShaderVersion &&
                      ofDevice.PixelShaderVersion == adapter.PixelShaderVersion &&
                      ofDevice.MaxTextureWidth == adapter.MaxTextureWidth &&
                      ofDevice.TextureOpCaps == adapter.TextureOpCaps,
                  "the device's caps differ from its adapter's");
    return true;
}

bool ProgramRecordsAreReadAndKept(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    ProgramRecord record;
    record.stage = ProgramStage::Vertex;
    record.glsl = "layout(location = 0) in vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
    record.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}};
    std::vector<uint8_t> bytes = WriteProgramRecord(record);
    // CreateVertexShader takes DWORDs, so the length is rounded up to a multiple of 4 and the
    // added bytes are zero: 101 would become 104. The resize comes before the pointer below is
    // taken, as it may move the bytes.
    bytes.resize((bytes.size() + 3) / 4 * 4);
    const DWORD* function = reinterpret_cast<const DWORD*>(bytes.data());
    Ref<IDirect3DVertexShader9> vertex;
    SELFTEST_HR(device->CreateVertexShader(function, vertex.Out()), D3D_OK);
    UINT size = 0;
    // With a null buffer the call only reports the size, which the second call then uses. The size
    // is that of the record itself, without the bytes added above.
    SELFTEST_HR(vertex->GetFunction(nullptr, &size), D3D_OK);
    SELFTEST_TRUE(size == ProgramRecordSize(bytes.data()), "GetFunction gives " + std::to_string(size) + " bytes");
    std::vector<uint8_t> kept(size);
    SELFTEST_HR(vertex->GetFunction(kept.data(), &size), D3D_OK);
    SELFTEST_TRUE(std::memcmp(kept.data(), bytes.data(), size) == 0, "GetFunction does not give the record back");
    Ref<IDirect3DPixelShader9> wrongStage;
    // The record is well formed but made for the vertex stage, so the pixel call must look at the
    // stage and refuse it.
    SELFTEST_HR(device->CreatePixelShader(function, wrongStage.Out()), D3DERR_INVALIDCALL);
    // A model above the caps' version is refused.
    std::vector<uint8_t> model3 = bytes;
    // One byte of the copy changes and the rest stays as it was accepted above, so a refusal can
    // come only from that byte.
    model3[7] = 0x30;
    Ref<IDirect3DVertexShader9> tooNew;
    SELFTEST_HR(device->CreateVertexShader(reinterpret_cast<const DWORD*>(model3.data()), tooNew.Out()),
                D3DERR_INVALIDCALL);
    // A record cut short of its sections is refused.
    std::vector<uint8_t> cut = bytes;
    const uint32_t shorter = uint32_t(kProgramRecordHeaderSize + 4);
    // Rewrites the length stored in the record, low byte first, while the vector keeps all its
    // bytes. The record then claims to end 4 bytes after its header, and the reader has to go by
    // that claim.
    cut[8] = uint8_t(shorter);
    cut[9] = cut[10] = cut[11] = 0;
    Ref<IDirect3DVertexShader9> broken;
    SELFTEST_HR(device->CreateVertexShader(reinterpret_cast<const DWORD*>(cut.data()), broken.Out()),
                D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetVertexShader(vertex.Get()), D3D_OK);
    IDirect3DVertexShader9* bound = nullptr;
    SELFTEST_HR(device->GetVertexShader(&bound), D3D_OK);
    SELFTEST_TRUE(bound == vertex.Get(), "GetVertexShader did not give the bound program");
    // GetVertexShader added a reference; the program is then unbound so that the device no longer
    // holds it.
    bound->Release();
    device->SetVertexShader(nullptr);
    return true;
}

bool ProgramsKeepTheirTokens(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    const DWORD vertexProgram[] = {0xFFFE0200, 0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
    Ref<IDirect3DVertexShader9> vertex;
    SELFTEST_HR(device->CreateVertexShader(vertexProgram, vertex.Out()), D3D_OK);
    UINT size = 0;
    SELFTEST_HR(vertex->GetFunction(nullptr, &size), D3D_OK);
    // CreateVertexShader is given no length, so the layer must find the end of the tokens itself.
    // Five DWORDs make 20 bytes, and a count that stopped early or ran on would differ.
    SELFTEST_TRUE(size == sizeof(vertexProgram), "GetFunction gives " + std::to_string(size) + " bytes");
    Ref<IDirect3DPixelShader9> wrongKind;
    // The same tokens are refused as a pixel program, so the kind is read from the tokens and not
    // taken from the call.
    SELFTEST_HR(device->CreatePixelShader(vertexProgram, wrongKind.Out()), D3DERR_INVALIDCALL);
    SELFTEST_HR(device->SetVertexShader(vertex.Get()), D3D_OK);
    IDirect3DVertexShader9* bound = nullptr;
    SELFTEST_HR(device->GetVertexShader(&bound), D3D_OK);
    SELFTEST_TRUE(bound == vertex.Get(), "GetVertexShader did not give the bound program");
    bound->Release();
    device->SetVertexShader(nullptr);
    return true;
}

bool EventQueriesFinish(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    // With no place for a query, the call only asks whether the kind is supported.
    SELFTEST_HR(device->CreateQuery(D3DQUERYTYPE_EVENT, nullptr), D3D_OK);
    Ref<IDirect3DQuery9> query;
    SELFTEST_HR(device->CreateQuery(D3DQUERYTYPE_EVENT, query.Out()), D3D_OK);
    SELFTEST_TRUE(query->GetDataSize() == sizeof(BOOL), "an event query's data is not a BOOL");
    SELFTEST_HR(query->Issue(D3DISSUE_END), D3D_OK);
    BOOL done = FALSE;
    // S_FALSE means not ready yet, so starting from it makes the loop poll at least once.
    HRESULT hr = S_FALSE;
    // The flag pushes queued work on, or the query might wait for commands that were never sent.
    // The limit on polls turns a query that never ends into a failed check instead of a hang.
    for (int poll = 0; poll < 100000 && hr == S_FALSE; ++poll)
        hr = query->GetData(&done, sizeof(done), D3DGETDATA_FLUSH);
    SELFTEST_TRUE(hr == S_OK && done == TRUE, "the event query never finished");
    return true;
}

// ---------------------------------------------------------------------------
// Checks only the null back end can make

bool NullTraceRecordsCalls(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    NullD3DControls* controls = GetNullD3DControls(device.Get());
    SELFTEST_TRUE(controls != nullptr, "the device has no null controls");
    // Drops the lines that creating the device may have left, so the comparison starts at
    // BeginScene.
    controls->ClearTrace();
    device->BeginScene();
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->EndScene();
    // The Clear is made while tracing is off and must be missing from the lines. It comes after
    // EndScene, so a trace that ignored the switch would have a fourth line.
    controls->SetTraceEnabled(false);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    controls->SetTraceEnabled(true);
    // The whole text is compared, including the state's number and the value in hexadecimal, so
    // the trace's format is part of what is checked.
    const std::vector<std::string> wanted = {"BeginScene() = D3D_OK", "SetRenderState(7, 0x0) = D3D_OK",
                                             "EndScene() = D3D_OK"};
    SELFTEST_TRUE(controls->TraceLines() == wanted, "the trace is not the three calls made while it was on");
    return true;
}

bool NullInjectedLossAndReset(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    NullD3DControls* controls = GetNullD3DControls(device.Get());
    SELFTEST_TRUE(controls != nullptr, "the device has no null controls");
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    controls->InjectCooperativeLevel(D3DERR_DEVICELOST);
    SELFTEST_HR(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    SELFTEST_HR(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // A lost device cannot be reset yet. Once it moves on to DEVICENOTRESET the same call
    // succeeds, although Present still answers that the device is lost in that state.
    SELFTEST_HR(device->Reset(&parameters), D3DERR_DEVICELOST);
    controls->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    SELFTEST_HR(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    SELFTEST_HR(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    SELFTEST_HR(device->Reset(&parameters), D3D_OK);
    // The successful Reset also ends the injected state, with no call to the controls.
    SELFTEST_HR(device->TestCooperativeLevel(), D3D_OK);
    // An injected error of another kind is passed on as it is; afterwards the level is put back to
    // D3D_OK.
    controls->InjectCooperativeLevel(D3DERR_DRIVERINTERNALERROR);
    SELFTEST_HR(device->TestCooperativeLevel(), D3DERR_DRIVERINTERNALERROR);
    controls->InjectCooperativeLevel(D3D_OK);
    return true;
}

bool NullQueriesTakeTheirPolls(D3DSelftestContext& context, std::string& reason)
{
    SELFTEST_DEVICE(device);
    NullD3DControls* controls = GetNullD3DControls(device.Get());
    SELFTEST_TRUE(controls != nullptr, "the device has no null controls");
    // Set before the query is issued: the first three polls answer S_FALSE and the fourth S_OK.
    controls->SetQueryPolls(3);
    Ref<IDirect3DQuery9> query;
    SELFTEST_HR(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, query.Out()), D3D_OK);
    SELFTEST_HR(query->Issue(D3DISSUE_END), D3D_OK);
    DWORD pixels = 0;
    for (int poll = 0; poll < 3; ++poll)
        SELFTEST_HR(query->GetData(&pixels, sizeof(pixels), D3DGETDATA_FLUSH), S_FALSE);
    SELFTEST_HR(query->GetData(&pixels, sizeof(pixels), D3DGETDATA_FLUSH), S_OK);
    controls->InjectCooperativeLevel(D3DERR_DEVICELOST);
    // The answer is kept and the injected loss removed before it is judged, so the device is back
    // to normal on a failure too.
    const HRESULT lost = query->GetData(&pixels, sizeof(pixels), D3DGETDATA_FLUSH);
    controls->InjectCooperativeLevel(D3D_OK);
    SELFTEST_TRUE(lost == D3DERR_DEVICELOST, "a lost device's query did not answer D3DERR_DEVICELOST");
    return true;
}

bool NullAdapterAnswersAreSettable(D3DSelftestContext& context, std::string& reason)
{
    // Taken from the Direct3D object rather than from a device. The changes below are never
    // undone, which is fine because RunSelftest gives the next check another object.
    NullD3DControls* controls = GetNullD3DControls(context.d3d);
    SELFTEST_TRUE(controls != nullptr, "the Direct3D object has no null controls");
    controls->SetDisplayModes({D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8},
                               D3DDISPLAYMODE{1024, 768, 75, D3DFMT_X8R8G8B8}});
    SELFTEST_TRUE(context.d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8) == 2, "the set modes are not counted");
    D3DDISPLAYMODE mode;
    // Modes count from 0, so 1 is the second and 2 is already past the end. The two modes differ
    // in size and refresh rate, so the first could not be mistaken for the second.
    SELFTEST_HR(context.d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    SELFTEST_TRUE(mode.Width == 1024 && mode.RefreshRate == 75, "the second mode is not the one set");
    SELFTEST_HR(context.d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    // No quality levels means that the sample count is not available at all; with two levels the
    // same question succeeds and reports them.
    controls->SetMultiSampleQualities(D3DMULTISAMPLE_4_SAMPLES, 0);
    DWORD qualities = 0;
    SELFTEST_HR(context.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                        D3DMULTISAMPLE_4_SAMPLES, &qualities),
                D3DERR_NOTAVAILABLE);
    controls->SetMultiSampleQualities(D3DMULTISAMPLE_4_SAMPLES, 2);
    SELFTEST_HR(context.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                        D3DMULTISAMPLE_4_SAMPLES, &qualities),
                D3D_OK);
    SELFTEST_TRUE(qualities == 2, "the quality levels are not the ones set");
    // Starts from the current caps and changes one field, so the others keep their values when the
    // structure is set as a whole.
    D3DCAPS9 caps = controls->Caps();
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    controls->SetCaps(caps);
    D3DCAPS9 read;
    SELFTEST_HR(context.d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &read), D3D_OK);
    SELFTEST_TRUE(read.VertexShaderVersion == D3DVS_VERSION(1, 1), "the caps are not the ones set");
    return true;
}

// Constructing an element registers its check; the array is not read afterwards. The order here is
// the order of the output lines. A null back end runs a row everywhere, while "null" keeps the
// rows that need that back end's controls, or its reading of program tokens, away from the others.
D3DSelftestCheck g_checks[] = {
    {"create-device", nullptr, &CreateDeviceFillsParameters},
    {"state-defaults", nullptr, &NewDeviceHoldsDefaultStates},
    {"state-ranges", nullptr, &StateSettersCheckTheirRanges},
    {"texture-lock-readback", nullptr, &TextureLevelsLockFillAndReadBack},
    {"lock-rules", nullptr, &LockRulesFollowPoolsAndRectangles},
    {"texture-lock-flags", nullptr, &TextureLockFlagsFollowDirect3D},
    {"lone-surfaces", nullptr, &LoneSurfacesFollowDirect3D},
    {"small-dxt-levels", nullptr, &SmallCompressedLevelsLockAsOneBlock},
    {"buffer-locks", nullptr, &BuffersLockWithTheirFlags},
    {"buffer-nested-locks", nullptr, &BuffersTakeNestedLocks},
    {"priorities-and-autogen-filters", nullptr, &PrioritiesAndAutoGenFiltersFollowDirect3D},
    {"reference-counts", nullptr, &ReferenceCountsAndPrivateData},
    {"reset-refusal", nullptr, &ResetRefusesWhileDefaultPoolResourcesLive},
    {"clear-and-copies", nullptr, &ClearAndCopiesMoveBytes},
    {"update-texture", nullptr, &UpdateTextureCopiesDirtyLevels},
    {"cube-and-volume", nullptr, &CubeFacesAndVolumeSlicesKeepTheirOwnBytes},
    {"draw-checks", nullptr, &DrawsNeedASceneAndTheirData},
    {"programs", nullptr, &ProgramRecordsAreReadAndKept},
    {"event-query", nullptr, &EventQueriesFinish},
    {"viewport-depth-range", nullptr, &ViewportDepthBoundsFollowDirect3D},
    {"caps-table", nullptr, &CapsComeFromTheOneTable},
    {"sampler-and-stage-numbers", nullptr, &SamplerSlotsAndStageNumbersFollowDirect3D},
    {"multiply-transform-order", nullptr, &MultiplyTransformPutsTheGivenMatrixFirst},
    {"scissor-rect-bounds", nullptr, &ScissorRectanglesStayInsideTheirBounds},
    {"texture-binding-rules", nullptr, &TexturesBindByPoolAndSampler},
    {"lights-beyond-active-count", nullptr, &MoreLightsThanActiveOnesCanBeEnabled},
    {"user-pointer-draw-unbinding", nullptr, &UserPointerDrawsUnbindWhatTheyReplace},
    {"clear-arguments", nullptr, &ClearChecksItsArguments},
    {"draw-arguments", nullptr, &DrawsCheckTheirArgumentsFirst},
    {"copy-arguments", nullptr, &CopiesCheckTheirArguments},
    {"indexed-draw-ranges", nullptr, &IndexedDrawsStayInTheirRange},
    {"stream-reach", nullptr, &DrawsReadInsideTheirStreams},
    {"declaration-rules", nullptr, &DeclarationsFollowTheElementRules},
    {"fvf-declaration", nullptr, &FlexibleFormatsBindTheirOwnDeclaration},
    {"null-token-programs", "null", &ProgramsKeepTheirTokens},
    {"null-trace", "null", &NullTraceRecordsCalls},
    {"null-device-loss", "null", &NullInjectedLossAndReset},
    {"null-query-polls", "null", &NullQueriesTakeTheirPolls},
    {"null-adapter-settings", "null", &NullAdapterAnswersAreSettable},
};

int RunSelftest(const ZpToolArgs& args)
{
    // The form is fixed: the subcommand's name, --backend and one name.
    if (args.size() != 3 || args[1] != "--backend")
        return ToolUsage("d3d");
    const std::string& backend = args[2];
    // The GL back end is built into zptool-media only.
    if (!IsD3DBackendRegistered(backend.c_str()))
        ToolHandOver();
    // Asked again because the hand-over returns when there is no sibling to run. The message goes
    // to stdout in the form of a failed check, so a reader of the results sees it with the others.
    if (!IsD3DBackendRegistered(backend.c_str()) || !SetD3DBackend(backend.c_str()))
    {
        std::printf("FAIL backend: %s not available\n", backend.c_str());
        return 1;
    }
    int failures = 0;
    for (const Check& check : Checks())
    {
        // A check meant for another back end leaves no line at all, neither ok nor FAIL.
        if (check.onlyBackend != nullptr && backend != check.onlyBackend)
            continue;
        // A fresh Direct3D object per check, so settings one check makes stay in it.
        D3DSelftestContext context;
        context.backend = backend;
        context.d3d = Direct3DCreate9(D3D_SDK_VERSION);
        std::string reason;
        bool passed = false;
        if (context.d3d == nullptr)
            reason = "Direct3DCreate9 failed";
        else
            passed = check.run(context, reason);
        // By now the check's own Refs have released its device and resources, since they end with
        // its function. The object is released here whether the check passed or not.
        if (context.d3d != nullptr)
            context.d3d->Release();
        if (passed)
            std::printf("ok %s\n", check.name);
        else
        {
            std::printf("FAIL %s: %s\n", check.name, reason.c_str());
            ++failures;
        }
    }
    // The count becomes 0 or 1 because an exit code keeps only its low eight bits: 256 failures
    // would otherwise read as success.
    return failures == 0 ? 0 : 1;
}

// Makes "zptool d3d selftest" known to RunD3D, which looks the name up when the command runs.
ZpToolD3DSubcommand g_selftest("selftest", &RunSelftest);

}  // namespace

// Files with checks of their own register through this too. The name pointers are stored and not
// copied, so they must last for the whole run, as string literals do.
D3DSelftestCheck::D3DSelftestCheck(const char* name, const char* onlyBackend, D3DSelftestRun run)
{
    Checks().push_back(Check{name, onlyBackend, run});
}
