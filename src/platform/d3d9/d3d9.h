/*
 * Declares the types, numbers and abstract interfaces through which callers draw, without
 * implementing a device. A caller gets the root object from Direct3DCreate9, asks it about
 * adapters, formats and capabilities, and has it create a device; the device makes textures,
 * buffers, shaders and queries, holds the current state and issues the draws. Objects are counted
 * through IUnknown, so an object handed out by a Create or Get call carries a reference that the
 * caller must release. The root object comes from a registry of named factories, so a back end has
 * to be registered, and chosen if need be, before it is made.
 */
#pragma once
// Our Direct3D 9: the device interface the engine draws through, in Direct3D
// 9's shape, with Direct3D 9's numbers for every enum, flag and result (data
// files and callers name them by number: "render state 27"). Two back ends sit
// behind it: `null` keeps resources in memory and records each call, `gl`
// draws with OpenGL 3.3. The back end is chosen once per process
// (`SetD3DBackend`, else the environment variable ZP_D3D=null|gl, else gl).
// The rules both back ends share live once in this folder: the IUnknown base
// (d3d9_unknown.h), the caps table (d3d9_caps.h), the compiled-program record
// (d3d9_program_record.h), and from the state record (d3d9_device_state.h) a
// new device's states, the state and sampler numbers, the viewport check and
// how a fixed-function stage without a texture runs. The null back end keeps
// its whole state and its resources in the front's state record and memory
// resources (d3d9_memory.h); the gl back end its buffers and volume textures
// too, but keeps its own state arrays and its 2D and cube texture and surface
// stores. `zptool d3d selftest` runs the same checks on both back ends.

#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_types.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Identifiers and reference counting

struct GUID
{
    // The four parts add up to 16 bytes without padding: 4 + 2 + 2 + 8.
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};
using REFGUID = const GUID&;
using REFIID = const GUID&;

// Two ids are equal when the three integer parts and the 8 bytes of Data4 match; the loop is
// reached only if the integers agree.
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Base of the counted objects. A reference taken with AddRef, or received from QueryInterface, has
// to be given back with one Release, or the object stays alive.
class IUnknown
{
public:
    // On success *object carries a new reference. By COM's rule an id the object does not answer
    // gives E_NOINTERFACE.
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // Frees the object when the count reaches 0; returns the new count.
    virtual ULONG Release() = 0;

protected:
    // Protected, so that code holding an interface pointer cannot delete it; the object goes away
    // through Release.
    virtual ~IUnknown() = default;
};

// Interface ids for QueryInterface; an object answers its own and those of the
// interfaces it derives from.
extern const GUID IID_IUnknown;
// A 2D texture, for example, answers its own id and those of the base texture, the resource and
// IUnknown, following the class chain below.
extern const GUID IID_IDirect3D9;
extern const GUID IID_IDirect3DDevice9;
extern const GUID IID_IDirect3DResource9;
extern const GUID IID_IDirect3DBaseTexture9;
extern const GUID IID_IDirect3DTexture9;
extern const GUID IID_IDirect3DCubeTexture9;
extern const GUID IID_IDirect3DVolumeTexture9;
extern const GUID IID_IDirect3DSurface9;
// IDirect3DVolume9 derives from IUnknown directly, so a volume is no IDirect3DResource9, whereas a
// surface is one.
extern const GUID IID_IDirect3DVolume9;
extern const GUID IID_IDirect3DVertexBuffer9;
extern const GUID IID_IDirect3DIndexBuffer9;
extern const GUID IID_IDirect3DVertexDeclaration9;
extern const GUID IID_IDirect3DVertexShader9;
extern const GUID IID_IDirect3DPixelShader9;
extern const GUID IID_IDirect3DQuery9;

// ---------------------------------------------------------------------------
// Constants

constexpr UINT D3D_SDK_VERSION = 32;
// Adapters are numbered from 0 up to GetAdapterCount() - 1, and the default is simply the first.
constexpr UINT D3DADAPTER_DEFAULT = 0;

// Without this flag Direct3D 9 may switch the calling thread's x87 unit to single precision, which
// changes the results of the caller's own double arithmetic.
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x00000002;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x00000004;
// A pure device goes together with hardware vertex processing, as 0x10 | 0x40 = 0x50, and in
// Direct3D 9 it refuses many of the state queries.
constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010;
// Direct3D 9 wants exactly one of the software, hardware and mixed flags in a CreateDevice call.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

// The flags combine: 7 clears colour, depth and stencil together. Asking for depth or stencil
// without a bound surface that has them makes Clear fail.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

// These are bits, not counts: waiting for three retraces is 4 and for four is 8. The same bits
// fill D3DCAPS9::PresentationIntervals, so support can be tested with a plain mask.
constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr DWORD D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr DWORD D3DPRESENT_INTERVAL_TWO = 0x00000002;
constexpr DWORD D3DPRESENT_INTERVAL_THREE = 0x00000004;
constexpr DWORD D3DPRESENT_INTERVAL_FOUR = 0x00000008;
constexpr DWORD D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Without this flag Direct3D 9 refuses to lock the back buffer.
constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001;
// Lets the depth contents become undefined after Present, so a frame that uses this flag has to
// clear depth before relying on it.
constexpr DWORD D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x00000002;

constexpr DWORD D3DPRESENT_RATE_DEFAULT = 0;

// END is the lower bit although it comes second in use. An occlusion query is issued with BEGIN,
// then the draws, then END; an event query takes END alone.
constexpr DWORD D3DISSUE_END = 1u << 0;
constexpr DWORD D3DISSUE_BEGIN = 1u << 1;
// A loop that polls GetData without this flag may wait forever, because the commands before the
// query can still sit unsent in a buffer.
constexpr DWORD D3DGETDATA_FLUSH = 1u << 0;

// Value bits of D3DRS_COLORWRITEENABLE: 1 | 2 | 4 = 7 writes colour and leaves the target's alpha
// as it is, 15 writes the four channels.
constexpr DWORD D3DCOLORWRITEENABLE_RED = 1u << 0;
constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 1u << 1;
constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 1u << 2;
constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 1u << 3;

// Bit n switches on user plane n in D3DRS_CLIPPLANEENABLE; planes 0 and 2 together are 1 | 4 = 5.
constexpr DWORD D3DCLIPPLANE0 = 1u << 0;
constexpr DWORD D3DCLIPPLANE1 = 1u << 1;
constexpr DWORD D3DCLIPPLANE2 = 1u << 2;
constexpr DWORD D3DCLIPPLANE3 = 1u << 3;
constexpr DWORD D3DCLIPPLANE4 = 1u << 4;
constexpr DWORD D3DCLIPPLANE5 = 1u << 5;
// An upper bound of the interface, one per bit of a DWORD. How many planes a device really has is
// in D3DCAPS9::MaxUserClipPlanes.
constexpr DWORD D3DMAXUSERCLIPPLANES = 32;

constexpr DWORD D3DCURSOR_IMMEDIATE_UPDATE = 0x00000001;

// Private data flags
constexpr DWORD D3DSPD_IUNKNOWN = 0x00000001;

// Texture coordinate index flags (D3DTSS_TEXCOORDINDEX, high word)
constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000000;
// The high word chooses a generated coordinate while the low word still holds an index: 0x00020001
// takes the camera-space position with index 1. Mask the two halves apart before using either.
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x00010000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x00020000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x00030000;
constexpr DWORD D3DTSS_TCI_SPHEREMAP = 0x00040000;

// Texture arguments
constexpr DWORD D3DTA_SELECTMASK = 0x0000000f;
// The low four bits name one source and are numbers, not flags, so they are compared after masking
// with D3DTA_SELECTMASK.
constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
// The result of the stage before; at stage 0, which has none before it, this reads the diffuse
// colour.
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;
constexpr DWORD D3DTA_TFACTOR = 0x00000003;
constexpr DWORD D3DTA_SPECULAR = 0x00000004;
constexpr DWORD D3DTA_TEMP = 0x00000005;
constexpr DWORD D3DTA_CONSTANT = 0x00000006;
// Modifiers are added to a source: 0x10 | 0x02 = 0x12 is one minus the texture colour, and 0x20 |
// 0x02 = 0x22 spreads the texture's alpha over its colour channels.
constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

// Flexible vertex formats
constexpr DWORD D3DFVF_RESERVED0 = 0x001;
// Position kinds are numbers within this mask and not separate bits: XYZB1 (6) contains the bits
// of both XYZ (2) and XYZRHW (4). Mask first, then compare: 0x112 & 0x400E = 0x002, which is XYZ.
constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
constexpr DWORD D3DFVF_XYZ = 0x002;
// The position is already in screen space with the reciprocal of w, so vertex transformation and
// lighting are skipped.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
// SetStreamSourceFreq: stream 0 of an instanced draw holds the geometry, the
// low bits the number of instances; a stream of instance data advances one
// vertex every (low bits) instances.
constexpr UINT D3DSTREAMSOURCE_INDEXEDDATA = 1u << 30;
// 2u << 30 is bit 31 alone, so the two stream flags do not overlap and the count keeps the bits
// below them.
constexpr UINT D3DSTREAMSOURCE_INSTANCEDATA = 2u << 30;
// The position is followed by as many blend values as the name says, 1 to 5; the codes rise in
// steps of 2.
constexpr DWORD D3DFVF_XYZB1 = 0x006;
constexpr DWORD D3DFVF_XYZB2 = 0x008;
constexpr DWORD D3DFVF_XYZB3 = 0x00a;
constexpr DWORD D3DFVF_XYZB4 = 0x00c;
constexpr DWORD D3DFVF_XYZB5 = 0x00e;
constexpr DWORD D3DFVF_XYZW = 0x4002;
// The parts of a vertex lie in a fixed order: position, blend values, normal, point size, diffuse,
// specular, coordinate sets. The code 0x152 is thus XYZ, normal, diffuse and one set of two
// floats: 12 + 12 + 4 + 8 = 36 bytes.
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The number of sets is (fvf & 0xf00) >> 8, so 0x152 has one. The TEXn codes are counts, not bits:
// 0x300 means three sets, not sets 1 and 2.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xf00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;
constexpr DWORD D3DFVF_TEX5 = 0x500;
constexpr DWORD D3DFVF_TEX6 = 0x600;
constexpr DWORD D3DFVF_TEX7 = 0x700;
constexpr DWORD D3DFVF_TEX8 = 0x800;
// The last blend value holds four byte-sized matrix indices in place of a float: 0x1008 (XYZB2
// with this flag) gives one weight and four indices.
constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
constexpr DWORD D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Size of texture coordinate set `index` (bits 16 + 2 * index): 0 two floats,
// 1 three, 2 four, 3 one.
constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;
// Two floats is code 0, so a format that sets no size bits gets two-float coordinates.
constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
// The index runs from 0 to 7, the last pair of bits being 30 and 31. For set 1 the result is 3 <<
// 18 = 0xC0000.
constexpr DWORD D3DFVF_TEXCOORDSIZE1(DWORD index) { return D3DFVF_TEXTUREFORMAT1 << (index * 2 + 16); }
// The parameter goes unused because the code is 0 and shifting it would give 0 at whatever index.
constexpr DWORD D3DFVF_TEXCOORDSIZE2(DWORD /*index*/) { return D3DFVF_TEXTUREFORMAT2; }
// For set 0 this is 1 << 16 = 0x10000.
constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD index) { return D3DFVF_TEXTUREFORMAT3 << (index * 2 + 16); }
// For set 2 this is 2 << 20 = 0x200000.
constexpr DWORD D3DFVF_TEXCOORDSIZE4(DWORD index) { return D3DFVF_TEXTUREFORMAT4 << (index * 2 + 16); }

// Shader versions as the caps and compiled programs give them
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
// The high word tells the stages apart, 0xFFFE for vertex and 0xFFFF for pixel programs: pixel
// version 3.0 is 0xFFFF0300. Compare a version only with one built for the same stage.
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }
// 0xFFFF0300 shifted by 8 and masked gives 3; the mask removes the stage marker.
constexpr DWORD D3DSHADER_VERSION_MAJOR(DWORD version) { return (version >> 8) & 0xFF; }
constexpr DWORD D3DSHADER_VERSION_MINOR(DWORD version) { return version & 0xFF; }

// Caps bits the engine asks for
constexpr DWORD D3DCAPS2_FULLSCREENGAMMA = 0x00020000;
// The prefix tells which D3DCAPS9 field a bit belongs to, and values repeat between fields:
// 0x00010000 is HWTRANSFORMANDLIGHT in DevCaps, FOGRANGE in RasterCaps and MIPCUBEMAP in
// TextureCaps. Testing a bit against the wrong field compiles and gives a wrong answer.
constexpr DWORD D3DCAPS2_CANCALIBRATEGAMMA = 0x00100000;
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;
constexpr DWORD D3DCURSORCAPS_COLOR = 0x00000001;
constexpr DWORD D3DCURSORCAPS_LOWRES = 0x00000002;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x00100000;
constexpr DWORD D3DPMISCCAPS_MASKZ = 0x00000002;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;
constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x00000080;
constexpr DWORD D3DPMISCCAPS_CLIPPLANESCALEDPOINTS = 0x00000100;
constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x00000800;
// With this bit the further render targets can have colour write masks of their own; without it
// one mask serves them together.
constexpr DWORD D3DPMISCCAPS_INDEPENDENTWRITEMASKS = 0x00004000;
// Allows the alpha channel to be blended with its own factors and operation instead of those of
// the colour channels.
constexpr DWORD D3DPMISCCAPS_SEPARATEALPHABLEND = 0x00020000;
constexpr DWORD D3DPRASTERCAPS_DITHER = 0x00000001;
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x00000010;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x00000100;
constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
constexpr DWORD D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x00008000;
constexpr DWORD D3DPRASTERCAPS_FOGRANGE = 0x00010000;
constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x00020000;
constexpr DWORD D3DPRASTERCAPS_WFOG = 0x00100000;
constexpr DWORD D3DPRASTERCAPS_ZFOG = 0x00200000;
constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x01000000;
constexpr DWORD D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x02000000;
constexpr DWORD D3DPRASTERCAPS_DEPTHBIAS = 0x04000000;
constexpr DWORD D3DPRASTERCAPS_MULTISAMPLE_TOGGLE = 0x08000000;
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// Neither this nor NONPOW2CONDITIONAL means free texture sizes, this alone means powers of two,
// and both mean that other sizes work under limits such as clamped addressing and a single level.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;
constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x00000400;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x00002000;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x00004000;
constexpr DWORD D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x00008000;
constexpr DWORD D3DPTEXTURECAPS_MIPCUBEMAP = 0x00010000;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP_POW2 = 0x00020000;
constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP_POW2 = 0x00040000;
// The minifying bits start at bit 8, the mip bits at 16 and the magnifying bits at 24, in the
// order of the filter numbers: linear is filter 2, so it is 1 << (7 + 2) = 0x200 for minifying and
// 1 << (23 + 2) = 0x02000000 for magnifying.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000;
// The first four bits are 1 << (mode - 1) of D3DTEXTUREADDRESS: border is mode 4 and bit value 8.
// The pattern breaks at MIRRORONCE, mode 5, because INDEPENDENTUV takes 0x10.
constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x00000001;
constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x00000002;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x00000004;
constexpr DWORD D3DPTADDRESSCAPS_BORDER = 0x00000008;
constexpr DWORD D3DPTADDRESSCAPS_INDEPENDENTUV = 0x00000010;
constexpr DWORD D3DPTADDRESSCAPS_MIRRORONCE = 0x00000020;
// An operation's bit is 1 << (number - 1): INVERT is operation 6 and 0x20 here. TWOSIDED is no
// operation but tells whether back faces can have stencil settings of their own.
constexpr DWORD D3DSTENCILCAPS_KEEP = 0x00000001;
constexpr DWORD D3DSTENCILCAPS_ZERO = 0x00000002;
constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x00000004;
constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x00000008;
constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x00000010;
constexpr DWORD D3DSTENCILCAPS_INVERT = 0x00000020;
constexpr DWORD D3DSTENCILCAPS_INCR = 0x00000040;
constexpr DWORD D3DSTENCILCAPS_DECR = 0x00000080;
constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x00000100;
constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x00000001;
constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x00000002;
constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x00000008;
constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x00000010;
constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x00000020;
constexpr DWORD D3DVTXPCAPS_TWEENING = 0x00000040;
// One bit per optional vertex type. Plain floats, D3DCOLOR, SHORT2 and SHORT4 have no bit in
// Direct3D 9, since a declaration may use them without asking.
constexpr DWORD D3DDTCAPS_UBYTE4 = 0x00000001;
constexpr DWORD D3DDTCAPS_UBYTE4N = 0x00000002;
constexpr DWORD D3DDTCAPS_SHORT2N = 0x00000004;
constexpr DWORD D3DDTCAPS_SHORT4N = 0x00000008;
constexpr DWORD D3DDTCAPS_FLOAT16_2 = 0x00000100;
constexpr DWORD D3DDTCAPS_FLOAT16_4 = 0x00000200;

// ---------------------------------------------------------------------------
// Enumerations

enum D3DDEVTYPE : DWORD
{
    // HAL is the hardware device; REF computes in software and is meant for checking results, and
    // NULLREF draws nothing.
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

// From 2 on the number is the sample count itself. NONMASKABLE (1) is the exception: there the
// quality level decides how many samples are used.
enum D3DMULTISAMPLE_TYPE : DWORD
{
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_3_SAMPLES = 3,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_5_SAMPLES = 5,
    D3DMULTISAMPLE_6_SAMPLES = 6,
    D3DMULTISAMPLE_7_SAMPLES = 7,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_9_SAMPLES = 9,
    D3DMULTISAMPLE_10_SAMPLES = 10,
    D3DMULTISAMPLE_11_SAMPLES = 11,
    D3DMULTISAMPLE_12_SAMPLES = 12,
    D3DMULTISAMPLE_13_SAMPLES = 13,
    D3DMULTISAMPLE_14_SAMPLES = 14,
    D3DMULTISAMPLE_15_SAMPLES = 15,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DSWAPEFFECT : DWORD
{
    // After Present the back buffer's contents are undefined, so the next frame must draw the
    // whole picture. Multisampling in Direct3D 9 requires this effect.
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    // Keeps the back buffer's contents and allows just one back buffer.
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DRESOURCETYPE : DWORD
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// A face is 2 * axis, plus 1 for the negative side: negative z is 2 * 2 + 1 = 5.
enum D3DCUBEMAP_FACES : DWORD
{
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// The draw calls take a number of primitives, and the kind decides how many vertices that needs:
// 10 triangles take 30 vertices as a list but 12 as a strip or a fan, and 10 lines take 20 as a
// list or 11 as a strip.
enum D3DPRIMITIVETYPE : DWORD
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// World matrices are 256 + index; D3DTS_WORLD is world matrix 0.
enum D3DTRANSFORMSTATETYPE : DWORD
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // The texture matrix of stage n is 16 + n, for the stages 0 to 7.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
    D3DTS_WORLD1 = 257,
    D3DTS_WORLD2 = 258,
    D3DTS_WORLD3 = 259,
};
// Reaches the world matrices that have no name above: index 3 gives 259, the same as D3DTS_WORLD3,
// and index 10 gives 266. The cast is valid for unnamed values because the enum has a fixed
// underlying type.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(DWORD index)
{
    return static_cast<D3DTRANSFORMSTATETYPE>(index + 256);
}

enum D3DSAMPLERSTATETYPE : DWORD
{
    // Numbers start at 1, so slot 0 of a table with kD3DSamplerStateLimit entries has no state of
    // this enum.
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    // A float's bits travel in the DWORD, not its rounded value: a bias of 1.0f is passed as
    // 0x3F800000.
    D3DSAMP_MIPMAPLODBIAS = 8,
    // An index and not a count: 0 allows the largest level, 2 leaves out the two most detailed
    // ones.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
// Sampler-state numbers run below this bound.
constexpr DWORD kD3DSamplerStateLimit = 14;
// Samplers 0-15 of pixel programs; the displacement-map sampler and vertex
// samplers 1-4 follow Direct3D 9's numbering.
constexpr DWORD D3DDMAPSAMPLER = 256;
// Numbers 16 to 255 name no sampler. A compact table of the 21 samplers has to map 256 to 260 onto
// 16 to 20 before indexing.
constexpr DWORD D3DVERTEXTEXTURESAMPLER0 = 257;
constexpr DWORD D3DVERTEXTEXTURESAMPLER1 = 258;
constexpr DWORD D3DVERTEXTEXTURESAMPLER2 = 259;
constexpr DWORD D3DVERTEXTEXTURESAMPLER3 = 260;

enum D3DTEXTURESTAGESTATETYPE : DWORD
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // The four matrix entries, and the luminance scale and offset further down, are floats passed
    // by their bits.
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // The low word picks a coordinate set and the high word takes the D3DTSS_TCI_ flags.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    // The third argument, read by the operations with three inputs, MULTIPLYADD and LERP.
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    // Where the stage leaves its result: D3DTA_CURRENT for the next stage, or D3DTA_TEMP to keep
    // it beside that.
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};
// Texture-stage-state numbers run below this bound; stages 0-7.
constexpr DWORD kD3DTextureStageStateLimit = 33;
constexpr DWORD kD3DTextureStages = 8;

enum D3DTEXTUREOP : DWORD
{
    // As a colour operation this ends the chain: neither this stage nor the later ones run.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // The product is doubled, so two halves give 0.5 * 0.5 * 2 = 0.5, which lets a texture
    // brighten as well as darken.
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // The signed form subtracts 0.5 from the sum, so an argument of 0.5 leaves the other one
    // unchanged.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    // a + b - a * b: two halves give 0.75, and the sum cannot pass 1.
    D3DTOP_ADDSMOOTH = 11,
    // The blend group mixes arg1 * alpha + arg2 * (1 - alpha), and the name says where alpha comes
    // from.
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    // For colour already multiplied by its alpha: arg1 is added whole and arg2 is scaled by 1 -
    // alpha.
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    // Arguments are taken as signed vectors around 0.5, and the dot product goes to the colour and
    // alpha channels alike.
    D3DTOP_DOTPRODUCT3 = 24,
    // arg0 + arg1 * arg2; the LERP below is arg0 * arg1 + (1 - arg0) * arg2.
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

enum D3DTEXTURETRANSFORMFLAGS : DWORD
{
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    // Added to a count, it divides the coordinates by the last one counted: COUNT3 | PROJECTED =
    // 259 gives x / z and y / z.
    D3DTTFF_PROJECTED = 256,
};

// Components of a coordinate set that D3DRS_WRAPn interpolates the short way
// round the unit cylinder.
enum D3DWRAPCOORD : DWORD
{
    // With this bit, going from 0.9 to 0.1 passes through 1.0, a step of 0.2 instead of 0.8
    // backwards.
    D3DWRAPCOORD_0 = 1,
    D3DWRAPCOORD_1 = 2,
    D3DWRAPCOORD_2 = 4,
    D3DWRAPCOORD_3 = 8,
};

enum D3DTEXTUREADDRESS : DWORD
{
    // What a coordinate outside 0 to 1 becomes: 1.25 reads 0.25 when wrapped, 0.75 when mirrored,
    // the edge when clamped and D3DSAMP_BORDERCOLOR with a border. MIRRORONCE takes the absolute
    // value and then clamps.
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : DWORD
{
    // As a mip filter this switches mipmapping off.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_PYRAMIDALQUAD = 6,
    D3DTEXF_GAUSSIANQUAD = 7,
};

enum D3DSHADEMODE : DWORD
{
    // In a triangle list the colour comes from the first vertex of a triangle, while OpenGL takes
    // the last one by default.
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
    D3DSHADE_PHONG = 3,
};

enum D3DFILLMODE : DWORD
{
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
};

enum D3DCULL : DWORD
{
    // The name tells which winding is thrown away, not which one is the front: CCW keeps clockwise
    // triangles.
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

enum D3DCMPFUNC : DWORD
{
    // The incoming value stands on the left: LESSEQUAL passes a pixel whose depth is at or below
    // the stored one. For stencil the masked reference stands on the left, and for the alpha test
    // the pixel's alpha.
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DBLEND : DWORD
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    // The usual transparency pairs this as source factor with INVSRCALPHA as destination: alpha
    // 0.25 gives 0.25 * source + 0.75 * target.
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    // The colour factor is the smaller of source alpha and 1 - destination alpha; the alpha factor
    // is 1.
    D3DBLEND_SRCALPHASAT = 11,
    // Given as source factor it overrides the destination factor too, as if SRCALPHA and
    // INVSRCALPHA had been set.
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};

enum D3DBLENDOP : DWORD
{
    D3DBLENDOP_ADD = 1,
    // Source minus target; REVSUBTRACT is target minus source, so the two are not interchangeable.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum D3DSTENCILOP : DWORD
{
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    // The SAT forms stop at the ends of the range while INCR and DECR wrap: with 8 bits, 255 stays
    // 255 under INCRSAT and becomes 0 under INCR.
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

enum D3DZBUFFERTYPE : DWORD
{
    D3DZB_FALSE = 0,
    D3DZB_TRUE = 1,
    D3DZB_USEW = 2,
};

enum D3DFOGMODE : DWORD
{
    // The factor is 1 without fog and 0 in full fog. LINEAR is (end - d) / (end - start): with
    // start 10, end 110 and distance 60 it is 0.5. EXP and EXP2 use the density instead of start
    // and end.
    D3DFOG_NONE = 0,
    D3DFOG_EXP = 1,
    D3DFOG_EXP2 = 2,
    D3DFOG_LINEAR = 3,
};

enum D3DMATERIALCOLORSOURCE : DWORD
{
    D3DMCS_MATERIAL = 0,
    // The vertex's diffuse colour; COLOR2 is its specular colour.
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

enum D3DVERTEXBLENDFLAGS : DWORD
{
    D3DVBF_DISABLE = 0,
    // n stored weights blend n + 1 matrices, since the last weight is 1 minus the others: 0.5 and
    // 0.3 leave 0.2 for the third matrix. 0WEIGHTS uses one matrix at full weight.
    D3DVBF_1WEIGHTS = 1,
    D3DVBF_2WEIGHTS = 2,
    D3DVBF_3WEIGHTS = 3,
    D3DVBF_TWEENING = 255,
    D3DVBF_0WEIGHTS = 256,
};

enum D3DLIGHTTYPE : DWORD
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    // Comes from infinitely far away, so it has a direction but no position, range or attenuation.
    D3DLIGHT_DIRECTIONAL = 3,
};

enum D3DDECLTYPE : BYTE
{
    // The four float types hold value + 1 components. Components that a type lacks reach the
    // vertex shader as 0, and a lacking w as 1.
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    // Four bytes in the order of a packed D3DCOLOR, given to the shader as red, green, blue, alpha
    // from 0 to 1. UBYTE4 below keeps memory order and the plain values 0 to 255.
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    // The N marks scaled types: a byte is divided by 255 and a signed short by 32767.
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    // Packs three 10-bit numbers into 4 bytes; DEC3N does the same with signed, scaled ones.
    D3DDECLTYPE_UDEC3 = 13,
    D3DDECLTYPE_DEC3N = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : BYTE
{
    D3DDECLMETHOD_DEFAULT = 0,
    D3DDECLMETHOD_PARTIALU = 1,
    D3DDECLMETHOD_PARTIALV = 2,
    D3DDECLMETHOD_CROSSUV = 3,
    D3DDECLMETHOD_UV = 4,
    D3DDECLMETHOD_LOOKUP = 5,
    D3DDECLMETHOD_LOOKUPPRESAMPLED = 6,
};

enum D3DDECLUSAGE : BYTE
{
    // A usage together with its index names a shader input, so one usage can occur several times:
    // the diffuse colour is COLOR 0 and the specular colour COLOR 1.
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    // A position that is already in screen space, the declaration's counterpart to D3DFVF_XYZRHW.
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};

// Most elements of one declaration, D3DDECL_END included.
constexpr UINT MAXD3DDECLLENGTH = 64;

enum D3DQUERYTYPE : DWORD
{
    D3DQUERYTYPE_VCACHE = 4,
    D3DQUERYTYPE_RESOURCEMANAGER = 5,
    D3DQUERYTYPE_VERTEXSTATS = 6,
    // Answers whether the device has finished the commands issued before the query.
    D3DQUERYTYPE_EVENT = 8,
    // Counts the pixels that pass the depth and stencil tests between BEGIN and END.
    D3DQUERYTYPE_OCCLUSION = 9,
    // Two stamps are divided by the TIMESTAMPFREQ result to get seconds, and the difference holds
    // only if TIMESTAMPDISJOINT reports no break: 3000 ticks at 1000000 per second are 3 ms.
    D3DQUERYTYPE_TIMESTAMP = 10,
    D3DQUERYTYPE_TIMESTAMPDISJOINT = 11,
    D3DQUERYTYPE_TIMESTAMPFREQ = 12,
    D3DQUERYTYPE_PIPELINETIMINGS = 13,
    D3DQUERYTYPE_INTERFACETIMINGS = 14,
    D3DQUERYTYPE_VERTEXTIMINGS = 15,
    D3DQUERYTYPE_PIXELTIMINGS = 16,
    D3DQUERYTYPE_BANDWIDTHTIMINGS = 17,
    D3DQUERYTYPE_CACHEUTILIZATION = 18,
};

enum D3DBACKBUFFER_TYPE : DWORD
{
    // The one kind a Direct3D 9 device accepts; the left and right values belong to stereo.
    D3DBACKBUFFER_TYPE_MONO = 0,
    D3DBACKBUFFER_TYPE_LEFT = 1,
    D3DBACKBUFFER_TYPE_RIGHT = 2,
};

// ---------------------------------------------------------------------------
// Records

using D3DCOLOR = DWORD;

// Channels are masked, not clamped, so 256 becomes 0. (255, 128, 64, 32) gives 0xFF804020.
constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b)
{
    return ((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}
// Full alpha is filled in: red is 0xFFFF0000.
constexpr D3DCOLOR D3DCOLOR_XRGB(DWORD r, DWORD g, DWORD b)
{
    return D3DCOLOR_ARGB(0xff, r, g, b);
}

// Four floats in the order red, green, blue, alpha, unlike the packed D3DCOLOR with alpha on top.
// Lights and materials may go beyond 0 to 1.
struct D3DCOLORVALUE
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct D3DVECTOR
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Row-major, row vectors: a point p is transformed as p * M, translation in _41.._43.
struct D3DMATRIX
{
    // Both views share the same 16 floats: m[3][0] is _41. Unlike the zeroed records around it, a
    // plain local D3DMATRIX starts with undefined contents and must be filled.
    union {
        struct
        {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

// The right and lower edges are exclusive, so the width is x2 - x1.
struct D3DRECT
{
    LONG x1 = 0;
    LONG y1 = 0;
    LONG x2 = 0;
    LONG y2 = 0;
};

// Half-open on the three axes: a 4 by 4 box in the first slice has Right 4, Bottom 4, Front 0 and
// Back 1. Front and Back come last, which matters for brace initialisers.
struct D3DBOX
{
    UINT Left = 0;
    UINT Top = 0;
    UINT Right = 0;
    UINT Bottom = 0;
    UINT Front = 0;
    UINT Back = 0;
};

struct D3DVIEWPORT9
{
    DWORD X = 0;
    DWORD Y = 0;
    DWORD Width = 0;
    DWORD Height = 0;
    // Depth 0 to 1 is mapped to MinZ + z * (MaxZ - MinZ): with 0 and 0.1, a depth of 0.5 is stored
    // as 0.05.
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    // Exponent of the specular highlight: larger values make it smaller and sharper.
    float Power = 0.0f;
};

struct D3DLIGHT9
{
    D3DLIGHTTYPE Type = D3DLIGHT_DIRECTIONAL;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    // Distance beyond which a point or spot light has no effect.
    float Range = 0.0f;
    float Falloff = 0.0f;
    // Brightness at distance d is 1 / (a0 + a1 * d + a2 * d * d): with 1, 0 and 0.25 a vertex at
    // distance 2 gets one half. The defaults are three zeros, so a point or spot light must set
    // one of them.
    float Attenuation0 = 0.0f;
    float Attenuation1 = 0.0f;
    float Attenuation2 = 0.0f;
    // Full cone angles in radians: light is full within Theta, fades up to Phi and is absent
    // outside, so Theta must not be larger than Phi.
    float Theta = 0.0f;
    float Phi = 0.0f;
};

// Describes one vertex input: Type says how to read the bytes at Offset in a vertex of Stream, and
// Usage with UsageIndex says which shader input gets them. There are no default values, so a local
// element must be filled whole.
struct D3DVERTEXELEMENT9
{
    WORD Stream;
    WORD Offset;
    BYTE Type;    // D3DDECLTYPE
    BYTE Method;  // D3DDECLMETHOD
    BYTE Usage;   // D3DDECLUSAGE
    BYTE UsageIndex;
};

// The element that ends every declaration.
constexpr D3DVERTEXELEMENT9 D3DDECL_END() { return {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }

struct D3DDISPLAYMODE
{
    UINT Width = 0;
    UINT Height = 0;
    UINT RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DPRESENT_PARAMETERS
{
    // In a window, 0 for width or height takes the size of the window's client area in Direct3D 9.
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    // Direct3D 9 treats 0 as 1.
    UINT BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    // Must be below the number of levels that CheckDeviceMultiSampleType reports for the same
    // format and type.
    DWORD MultiSampleQuality = 0;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
    HWND hDeviceWindow = nullptr;
    BOOL Windowed = TRUE;
    // When TRUE, the device makes a depth surface of AutoDepthStencilFormat along with the back
    // buffer and binds it; when FALSE that format is ignored.
    BOOL EnableAutoDepthStencil = FALSE;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD Flags = 0;
    // Has to stay 0 in windowed mode, where the desktop sets the rate.
    UINT FullScreen_RefreshRateInHz = 0;
    UINT PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

struct D3DDEVICE_CREATION_PARAMETERS
{
    UINT AdapterOrdinal = 0;
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    HWND hFocusWindow = nullptr;
    DWORD BehaviorFlags = 0;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512] = {};
    char Description[512] = {};
    char DeviceName[32] = {};
    // Four 16-bit parts from the top down: 0x0001000200030004 is version 1.2.3.4.
    uint64_t DriverVersion = 0;
    DWORD VendorId = 0;
    DWORD DeviceId = 0;
    DWORD SubSysId = 0;
    DWORD Revision = 0;
    GUID DeviceIdentifier;
    DWORD WHQLLevel = 0;
};

struct D3DVSHADERCAPS2_0
{
    DWORD Caps = 0;
    INT DynamicFlowControlDepth = 0;
    INT NumTemps = 0;
    INT StaticFlowControlDepth = 0;
};

struct D3DPSHADERCAPS2_0
{
    DWORD Caps = 0;
    INT DynamicFlowControlDepth = 0;
    INT NumTemps = 0;
    INT StaticFlowControlDepth = 0;
    INT NumInstructionSlots = 0;
};

// What a device can do. A default record has zero in its flags and limits, so it claims no support
// until a device fills it in.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD Caps = 0;
    DWORD Caps2 = 0;
    DWORD Caps3 = 0;
    DWORD PresentationIntervals = 0;
    DWORD CursorCaps = 0;
    DWORD DevCaps = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD RasterCaps = 0;
    // The comparison fields have bit 1 << (D3DCMPFUNC - 1): LESSEQUAL is 4 and its bit is 8.
    DWORD ZCmpCaps = 0;
    DWORD SrcBlendCaps = 0;
    DWORD DestBlendCaps = 0;
    DWORD AlphaCmpCaps = 0;
    DWORD ShadeCaps = 0;
    DWORD TextureCaps = 0;
    DWORD TextureFilterCaps = 0;
    DWORD CubeTextureFilterCaps = 0;
    DWORD VolumeTextureFilterCaps = 0;
    DWORD TextureAddressCaps = 0;
    DWORD VolumeTextureAddressCaps = 0;
    DWORD LineCaps = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxVolumeExtent = 0;
    DWORD MaxTextureRepeat = 0;
    DWORD MaxTextureAspectRatio = 0;
    DWORD MaxAnisotropy = 0;
    float MaxVertexW = 0.0f;
    float GuardBandLeft = 0.0f;
    float GuardBandTop = 0.0f;
    float GuardBandRight = 0.0f;
    float GuardBandBottom = 0.0f;
    float ExtentsAdjust = 0.0f;
    DWORD StencilCaps = 0;
    // Besides flags, the low word holds how many coordinate sets a vertex format may have.
    DWORD FVFCaps = 0;
    // Bit 1 << (D3DTEXTUREOP - 1): LERP, number 26, is 0x02000000.
    DWORD TextureOpCaps = 0;
    DWORD MaxTextureBlendStages = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD VertexProcessingCaps = 0;
    DWORD MaxActiveLights = 0;
    DWORD MaxUserClipPlanes = 0;
    DWORD MaxVertexBlendMatrices = 0;
    DWORD MaxVertexBlendMatrixIndex = 0;
    float MaxPointSize = 0.0f;
    DWORD MaxPrimitiveCount = 0;
    // A value above 0xFFFF means that 32-bit indices can be used.
    DWORD MaxVertexIndex = 0;
    DWORD MaxStreams = 0;
    DWORD MaxStreamStride = 0;
    // Compare with a built version, as in VertexShaderVersion >= D3DVS_VERSION(2, 0); the same
    // goes for pixel shaders with D3DPS_VERSION.
    DWORD VertexShaderVersion = 0;
    DWORD MaxVertexShaderConst = 0;
    DWORD PixelShaderVersion = 0;
    float PixelShader1xMaxValue = 0.0f;
    DWORD DevCaps2 = 0;
    float MaxNpatchTessellationLevel = 0.0f;
    DWORD Reserved5 = 0;
    UINT MasterAdapterOrdinal = 0;
    UINT AdapterOrdinalInGroup = 0;
    UINT NumberOfAdaptersInGroup = 0;
    DWORD DeclTypes = 0;
    DWORD NumSimultaneousRTs = 0;
    DWORD StretchRectFilterCaps = 0;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps = 0;
    DWORD MaxVShaderInstructionsExecuted = 0;
    DWORD MaxPShaderInstructionsExecuted = 0;
    DWORD MaxVertexShader30InstructionSlots = 0;
    DWORD MaxPixelShader30InstructionSlots = 0;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_SURFACE;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    UINT Width = 0;
    UINT Height = 0;
};

struct D3DVOLUME_DESC
{
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_VOLUME;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Width = 0;
    UINT Height = 0;
    UINT Depth = 0;
};

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format = D3DFMT_VERTEXDATA;
    D3DRESOURCETYPE Type = D3DRTYPE_VERTEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    // Counts bytes, not vertices; dividing by the stride gives how many fit.
    UINT Size = 0;
    DWORD FVF = 0;
};

struct D3DINDEXBUFFER_DESC
{
    // Decides the size of an index: 2 bytes for INDEX16 and 4 for INDEX32, so 600 bytes hold 300
    // or 150 indices.
    D3DFORMAT Format = D3DFMT_INDEX16;
    D3DRESOURCETYPE Type = D3DRTYPE_INDEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;
};

// Pitch is the distance in bytes between rows and can be larger than the visible row, so row y
// starts at pBits + y * Pitch. In block-compressed formats a row is a row of blocks. With a
// sub-rectangle locked, pBits points at its first pixel.
struct D3DLOCKED_RECT
{
    INT Pitch = 0;
    void* pBits = nullptr;
};

// Slices add a second step: the voxel row y of slice z starts at pBits + z * SlicePitch + y *
// RowPitch.
struct D3DLOCKED_BOX
{
    INT RowPitch = 0;
    INT SlicePitch = 0;
    void* pBits = nullptr;
};

struct D3DRASTER_STATUS
{
    BOOL InVBlank = FALSE;
    UINT ScanLine = 0;
};

// Maps an 8-bit channel to a 16-bit output. The unchanged ramp is i * 257, which takes 255 to
// 65535. The arrays have no defaults and must be filled before use.
struct D3DGAMMARAMP
{
    WORD red[256];
    WORD green[256];
    WORD blue[256];
};

// ---------------------------------------------------------------------------
// Interfaces

class IDirect3D9;
// Named ahead of their definitions, because resources return their device and textures their
// levels.
class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DVolume9;

class IDirect3DResource9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Copies the bytes and replaces what was stored under the same guid. With D3DSPD_IUNKNOWN,
    // data is itself an interface pointer, of which the resource holds a reference until the entry
    // is freed.
    virtual HRESULT SetPrivateData(REFGUID guid, const void* data, DWORD sizeOfData, DWORD flags) = 0;
    // D3DERR_NOTFOUND when nothing is stored under guid; D3DERR_MOREDATA (and
    // the size needed in *sizeOfData) when the buffer is too small.
    virtual HRESULT GetPrivateData(REFGUID guid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT FreePrivateData(REFGUID guid) = 0;
    // Returns the priority that was set before. It guides which managed resources leave video
    // memory first, and has no effect in other pools.
    virtual DWORD SetPriority(DWORD priority) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9
{
public:
    // The most detailed level a managed texture uses; returns the previous one.
    virtual DWORD SetLOD(DWORD lodNew) = 0;
    virtual DWORD GetLOD() = 0;
    // A texture whose levels are generated automatically reports 1 in Direct3D 9, since the lower
    // levels are out of the caller's reach.
    virtual DWORD GetLevelCount() = 0;
    virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filterType) = 0;
    virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
    virtual void GenerateMipSubLevels() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9
{
public:
    // Level 0 is the largest; sizes halve from level to level and stop at 1, so level 7 of a 256
    // by 64 texture is 2 by 1.
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // A null rect locks the whole level. The pointer is good until UnlockRect for the same level.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    // Marks an area as changed, so that a managed texture sends it to the device and UpdateTexture
    // copies it; null marks the whole texture.
    virtual HRESULT AddDirtyRect(const RECT* dirtyRect) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    // A lock covers one level of one face, so filling a cube with 3 levels takes 6 * 3 = 18 locks.
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect,
                             const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* dirtyRect) = 0;
};

// The depth halves along with width and height: level 1 of 32 by 32 by 8 is 16 by 16 by 4.
class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) = 0;
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;
    virtual HRESULT AddDirtyBox(const D3DBOX* dirtyBox) = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9
{
public:
    // The texture (IID_IDirect3DTexture9 / IID_IDirect3DCubeTexture9) a level
    // surface belongs to, with a reference; E_NOINTERFACE for a lone surface.
    virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

// One level of a volume texture. Having no resource base here, it offers neither private data nor
// a priority.
class IDirect3DVolume9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT GetDesc(D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox() = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9
{
public:
    // offsetToLock 0 and sizeToLock 0 lock the whole buffer.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9
{
public:
    // Offset and size count bytes, so with 16-bit indices the tenth index, number 9, starts at 18.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

class IDirect3DVertexDeclaration9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // With elements null, *numElements receives the count (D3DDECL_END included).
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) = 0;
};

class IDirect3DVertexShader9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // The bytes the program was created from; with data null, *sizeOfData receives their size.
    virtual HRESULT GetFunction(void* data, UINT* sizeOfData) = 0;
};

class IDirect3DPixelShader9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Works in two calls like its vertex counterpart: first with null data for the size, then with
    // a buffer of that size.
    virtual HRESULT GetFunction(void* data, UINT* sizeOfData) = 0;
};

class IDirect3DQuery9 : public IUnknown
{
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DQUERYTYPE GetType() = 0;
    // Size of the buffer that GetData expects for this type of query.
    virtual DWORD GetDataSize() = 0;
    virtual HRESULT Issue(DWORD issueFlags) = 0;
    // S_OK with the result, S_FALSE while it is not ready yet.
    virtual HRESULT GetData(void* data, DWORD size, DWORD getDataFlags) = 0;
};

// Draws and holds the state that a draw uses. State set here lasts from call to call until it is
// replaced or Reset, so code that changes it must restore it or expect later draws to inherit it.
class IDirect3DDevice9 : public IUnknown
{
public:
    // Device and presentation
    virtual HRESULT TestCooperativeLevel() = 0;
    // An estimate that Direct3D 9 rounds to whole megabytes; it is no promise that one allocation
    // of that size succeeds.
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    virtual HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) = 0;
    virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
    // Returns whether the cursor was shown before.
    virtual BOOL ShowCursor(BOOL show) = 0;
    // Before this call the caller must release its resources in D3DPOOL_DEFAULT, or Direct3D 9
    // makes it fail. Managed ones survive, while states go back to their defaults and have to be
    // set again.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    // Belongs after EndScene. Source and target rectangles are for D3DSWAPEFFECT_COPY; with the
    // other effects they have to be null.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* rasterStatus) = 0;
    virtual void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) = 0;

    // Resources
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
    // Passing 0 for levels asks for the whole chain down to 1 by 1 by 1: 32 by 32 by 8 gives 6
    // levels.
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                        HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) = 0;
    // The length is in bytes. An fvf of 0 is right for buffers read through a vertex declaration.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                       BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                              BOOL discard, IDirect3DSurface9** surface,
                                              HANDLE* sharedHandle) = 0;
    // Copies from system memory to a surface in the default pool, without stretching or
    // converting, so the formats must match.
    virtual HRESULT UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                  IDirect3DSurface9* destinationSurface, const POINT* destPoint) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture,
                                  IDirect3DBaseTexture9* destinationTexture) = 0;
    // Brings a render target into a system-memory surface of the same size and format. It has to
    // wait for the drawing to finish, which makes it costly within a frame.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) = 0;
    virtual HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                IDirect3DSurface9* destSurface, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;

    // Targets
    virtual HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) = 0;
    // Adds a reference to the surface it returns, so forgetting Release keeps the target alive and
    // later blocks Reset.
    virtual HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) = 0;
    // Null unbinds the depth surface.
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) = 0;

    // Scenes and clearing
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With count 0 and null rects the whole viewport is cleared; given rectangles are cut to the
    // viewport.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;

    // Fixed-function state
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    // SetRenderTarget for index 0 puts the viewport back to the full target, so a smaller one has
    // to be set after it.
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    // The index is a free label and not bounded by MaxActiveLights; that limit concerns how many
    // lights are enabled together.
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    // plane: a, b, c, d of a x + b y + c z + d w >= 0 (inside).
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
    // Float states such as fog density go in by their bits, as with D3DSAMP_MIPMAPLODBIAS.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    // The device holds a reference while the texture is bound; null unbinds the stage and lets it
    // go.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    // Takes effect only while D3DRS_SCISSORTESTENABLE is on.
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;

    // Drawing
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) = 0;
    // baseVertexIndex is added to what the index buffer holds: base 100 and index 5 read vertex
    // 105. minVertexIndex and numVertices describe the range before that addition, and startIndex
    // counts indices, not bytes.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex,
                                         UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                         UINT primitiveCount) = 0;
    // Reads vertices straight from the caller's memory, which may be reused after the call. Stream
    // 0 is unbound afterwards, and the indexed form below also unbinds the index buffer, so a
    // following buffer draw must set them again.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                    const void* vertexStreamZeroData, UINT vertexStreamZeroStride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                           UINT numVertices, UINT primitiveCount, const void* indexData,
                                           D3DFORMAT indexDataFormat, const void* vertexStreamZeroData,
                                           UINT vertexStreamZeroStride) = 0;

    // Vertex input
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                            IDirect3DVertexDeclaration9** decl) = 0;
    // A declaration and an FVF code describe the same thing, so the later of SetVertexDeclaration
    // and SetFVF wins.
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                    UINT offsetInBytes, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData,
                                    UINT* offsetInBytes, UINT* stride) = 0;
    // To draw 50 instances, stream 0 gets INDEXEDDATA | 50 and the instance stream INSTANCEDATA |
    // 1. Both go back to 1 afterwards, or later draws are instanced too.
    virtual HRESULT SetStreamSourceFreq(UINT streamNumber, UINT setting) = 0;
    virtual HRESULT GetStreamSourceFreq(UINT streamNumber, UINT* setting) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) = 0;

    // Programmable stages
    virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
    // Null returns to fixed-function vertex processing.
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    // Counts registers of four floats: start 4 and count 4 fill c4 to c7 from 16 floats.
    virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float* constantData,
                                             UINT vector4fCount) = 0;
    virtual HRESULT GetVertexShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT startRegister, const int* constantData,
                                             UINT vector4iCount) = 0;
    virtual HRESULT GetVertexShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) = 0;
    // Here the count is of single BOOLs, not groups of four: 3 reads three values.
    virtual HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) = 0;
    virtual HRESULT GetVertexShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
    // Pixel constants are a separate set, so writing c0 here leaves the vertex shader's c0 alone.
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* constantData,
                                            UINT vector4fCount) = 0;
    virtual HRESULT GetPixelShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT startRegister, const int* constantData,
                                            UINT vector4iCount) = 0;
    virtual HRESULT GetPixelShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) = 0;
    virtual HRESULT GetPixelShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) = 0;

    // Queries: with query null, answers whether the type is supported.
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
};

// The root object: it answers questions about adapters without a device and then creates one.
class IDirect3D9 : public IUnknown
{
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    // Mode numbers run from 0 to GetAdapterModeCount - 1 for the same format; the two calls must
    // name the same one.
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // Asks whether a format can serve a given usage and resource type, for example as a
    // render-target texture, while the display runs in adapterFormat.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    // *qualityLevels receives a count, so with 4 the usable quality values are 0 to 3.
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                               DWORD* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    // In Direct3D 9 the presentation parameters can be written back, for example with the size
    // taken from the window, so pass a record that may change.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice9** returnedDeviceInterface) = 0;
};

// ---------------------------------------------------------------------------
// Creation and back ends

// The Direct3D object of the process's back end, with one reference; null when
// sdkVersion is not D3D_SDK_VERSION or the back end cannot start.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// This layer's own: a clear of the whole of the bound targets (as Clear
// without rectangles) that the device makes, exactly as it would have at
// once, before the first call that draws, clears, copies, reads, presents,
// resets or changes the targets, the depth surface, the viewport or the
// scissor. A StretchRect from another surface into all of render target 0
// takes the place of its colour part; its depth and stencil part waits on.
// Made at once when a bound surface can be locked or the clear would fail.
HRESULT D3DClearLater(IDirect3DDevice9* device, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
// Whether the colour part of such a clear still waits on all of this surface,
// so that a copy into all of it would take its place.
bool D3DClearWaitsFor(IDirect3DDevice9* device, IDirect3DSurface9* surface);

// Makes a back end's Direct3D object; registered once per back end.
using D3DBackendFactory = IDirect3D9* (*)();

// Back ends register themselves under their name ("null", "gl") when their
// library is linked in.
void RegisterD3DBackend(const char* name, D3DBackendFactory factory);
// Lets a caller test a name before SetD3DBackend, which returns false for an unregistered one.
bool IsD3DBackendRegistered(const char* name);

// The back end Direct3DCreate9 uses from now on; false for an unregistered name.
bool SetD3DBackend(const char* name);
// The chosen back end: the one set by SetD3DBackend, else ZP_D3D, else "gl".
const char* GetD3DBackend();
// The Direct3D object of a named back end, with one reference, leaving the
// process's choice as it is; null for an unregistered name or a back end that
// cannot start.
IDirect3D9* Direct3DCreate9Backend(const char* name);
