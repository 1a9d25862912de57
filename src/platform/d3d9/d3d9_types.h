/*
 * Supplies the numeric vocabulary the rest of the layer shares: result codes with the two tests
 * for them, and the numbers for formats, pools, usages and locks. Results are signed 32-bit values
 * whose top bit marks failure, and the helpers that build them set or clear that bit. Everything
 * with a value here is a compile-time constant, so it can serve as a case label or an enumerator.
 */
#pragma once
// Direct3D 9's results, formats, pools, usages and lock flags with Direct3D 9's
// own numbers: stored data and callers name them by number.

#include "platform/win32/win_types.h"

#include <cstdint>

using HRESULT = int32_t;

// Puts a Direct3D code under the failure prefix. 2156 is 0x86C, so D3DERR_INVALIDCALL becomes
// 0x8876086C, which is negative as an HRESULT. The code must fit in 16 bits, or the OR would
// disturb the prefix.
constexpr HRESULT MakeD3DHResult(unsigned code)
{
    return static_cast<HRESULT>(0x88760000u | code);
}
// The same prefix with the top bit clear, so the result counts as a success: 2159 is 0x86F and
// gives 0x0876086F.
constexpr HRESULT MakeD3DStatus(unsigned code)
{
    return static_cast<HRESULT>(0x08760000u | code);
}

// True for every non-negative value, S_FALSE and D3DOK_NOAUTOGEN included; code that needs a
// finished answer must compare with S_OK, as FrontQuery::GetData does.
constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DOK_NOAUTOGEN = MakeD3DStatus(2159);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DHResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DHResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DHResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DHResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DHResult(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DHResult(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DHResult(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DHResult(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DHResult(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DHResult(2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeD3DHResult(2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DHResult(2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DHResult(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DHResult(2151);
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DHResult(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DHResult(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DHResult(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DHResult(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DHResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DHResult(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DHResult(2157);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DHResult(540);

// The name of a result ("D3DERR_INVALIDCALL"), "Unknown" for any other value.
const char* DXGetErrorString(HRESULT hr);

// Packs the first character into the lowest byte, so that in little-endian memory the letters read
// in order: 'D', 'X', 'T', '1' gives 0x31545844.
constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    // The cast to unsigned char comes first because a negative char would otherwise spread its
    // sign over the higher bytes.
    return static_cast<DWORD>(static_cast<unsigned char>(a)) |
           (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

// The fixed DWORD base lets a variable hold a format number that has no enumerator here, such as
// one read from a file.
enum D3DFORMAT : DWORD
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R16F = 111,
    D3DFMT_R32F = 114,
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

enum D3DPOOL : DWORD
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// Usage flags are single bits joined with OR: DYNAMIC with WRITEONLY is 0x208.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x00000020;
constexpr DWORD D3DUSAGE_POINTS = 0x00000040;
constexpr DWORD D3DUSAGE_RTPATCHES = 0x00000080;
constexpr DWORD D3DUSAGE_NPATCHES = 0x00000100;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;
constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400;
constexpr DWORD D3DUSAGE_DMAP = 0x00004000;

// Lock flags reuse bits of the usage flags, so the two sets must not be mixed: 0x10 is READONLY
// here but SOFTWAREPROCESSING as a usage.
constexpr DWORD D3DLOCK_READONLY = 0x00000010;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
constexpr DWORD D3DLOCK_DISCARD = 0x00002000;
constexpr DWORD D3DLOCK_DONOTWAIT = 0x00004000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x00008000;
