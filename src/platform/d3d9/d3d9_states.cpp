/*
 * Holds the table of Direct3D 9 render states, each with its number, its name as text and its
 * default value, and hands it out in two ways: whole, for a caller that walks it, or one entry at
 * a time, looked up by state number. The table is constant and needs no setup call. Both functions
 * return pointers into it, so what they return stays valid while the program runs and is not the
 * caller's to free.
 */
#include "platform/d3d9/d3d9_states.h"

namespace {
// Float states hold the bits of the float.
constexpr DWORD kFloatZero = 0x00000000;
// The bits of 1.0f: a biased exponent of 127 and a zero fraction.
constexpr DWORD kFloatOne = 0x3F800000;
// The bits of 64.0f: the exponent field holds 133, and 133 - 127 = 6, so the value is 2^6.
constexpr DWORD kFloatSixtyFour = 0x42800000;
// Serves as a full mask for the stencil and multisample masks, and as opaque white for
// TEXTUREFACTOR and BLENDFACTOR, which are ARGB colours.
constexpr DWORD kAllBits = 0xFFFFFFFF;

// Values of the enumerations a default names.
constexpr DWORD kZBufferTrue = 1;      // a device made with an automatic depth-stencil surface
constexpr DWORD kFillSolid = 3;
constexpr DWORD kShadeGouraud = 2;
constexpr DWORD kBlendZero = 1;
// As source factor beside a zero destination factor it gives source * 1 + target * 0, so turning
// blending on alone still replaces the target.
constexpr DWORD kBlendOne = 2;
constexpr DWORD kCullCounterClockwise = 3;
constexpr DWORD kCompareLessEqual = 4;
constexpr DWORD kCompareAlways = 8;
constexpr DWORD kStencilKeep = 1;
constexpr DWORD kMaterialSource = 0;
constexpr DWORD kColor1Source = 1;
constexpr DWORD kColor2Source = 2;
constexpr DWORD kBlendOpAdd = 1;
constexpr DWORD kDegreeLinear = 1;
constexpr DWORD kDegreeCubic = 3;
// One bit per channel, red 1, green 2, blue 4 and alpha 8, which add up to 15.
constexpr DWORD kColorWriteRgba = 0x0000000F;

// Number and text come from one token, so they cannot disagree: ZP_RS(LIGHTING, 1) becomes
// {D3DRS_LIGHTING, "D3DRS_LIGHTING", 1}.
#define ZP_RS(name, value) {D3DRS_##name, "D3DRS_" #name, value}

// An entry's index is not its state number: ZENABLE is state 7 but sits at index 0. Code that has
// a number must go through FindD3DRenderState.
const D3DRenderStateInfo kStates[] = {
    ZP_RS(ZENABLE, kZBufferTrue),
    ZP_RS(FILLMODE, kFillSolid),
    ZP_RS(SHADEMODE, kShadeGouraud),
    ZP_RS(ZWRITEENABLE, 1),
    ZP_RS(ALPHATESTENABLE, 0),
    ZP_RS(LASTPIXEL, 1),
    ZP_RS(SRCBLEND, kBlendOne),
    ZP_RS(DESTBLEND, kBlendZero),
    ZP_RS(CULLMODE, kCullCounterClockwise),
    ZP_RS(ZFUNC, kCompareLessEqual),
    ZP_RS(ALPHAREF, 0),
    ZP_RS(ALPHAFUNC, kCompareAlways),
    ZP_RS(DITHERENABLE, 0),
    ZP_RS(ALPHABLENDENABLE, 0),
    ZP_RS(FOGENABLE, 0),
    ZP_RS(SPECULARENABLE, 0),
    ZP_RS(FOGCOLOR, 0),
    ZP_RS(FOGTABLEMODE, 0),
    ZP_RS(FOGSTART, kFloatZero),
    ZP_RS(FOGEND, kFloatOne),
    ZP_RS(FOGDENSITY, kFloatOne),
    ZP_RS(RANGEFOGENABLE, 0),
    ZP_RS(STENCILENABLE, 0),
    ZP_RS(STENCILFAIL, kStencilKeep),
    ZP_RS(STENCILZFAIL, kStencilKeep),
    ZP_RS(STENCILPASS, kStencilKeep),
    ZP_RS(STENCILFUNC, kCompareAlways),
    ZP_RS(STENCILREF, 0),
    ZP_RS(STENCILMASK, kAllBits),
    ZP_RS(STENCILWRITEMASK, kAllBits),
    ZP_RS(TEXTUREFACTOR, kAllBits),
    ZP_RS(WRAP0, 0),
    ZP_RS(WRAP1, 0),
    ZP_RS(WRAP2, 0),
    ZP_RS(WRAP3, 0),
    ZP_RS(WRAP4, 0),
    ZP_RS(WRAP5, 0),
    ZP_RS(WRAP6, 0),
    ZP_RS(WRAP7, 0),
    ZP_RS(CLIPPING, 1),
    ZP_RS(LIGHTING, 1),
    ZP_RS(AMBIENT, 0),
    ZP_RS(FOGVERTEXMODE, 0),
    ZP_RS(COLORVERTEX, 1),
    ZP_RS(LOCALVIEWER, 1),
    ZP_RS(NORMALIZENORMALS, 0),
    ZP_RS(DIFFUSEMATERIALSOURCE, kColor1Source),
    ZP_RS(SPECULARMATERIALSOURCE, kColor2Source),
    ZP_RS(AMBIENTMATERIALSOURCE, kMaterialSource),
    ZP_RS(EMISSIVEMATERIALSOURCE, kMaterialSource),
    ZP_RS(VERTEXBLEND, 0),
    ZP_RS(CLIPPLANEENABLE, 0),
    ZP_RS(POINTSIZE, kFloatOne),
    ZP_RS(POINTSIZE_MIN, kFloatOne),
    ZP_RS(POINTSPRITEENABLE, 0),
    ZP_RS(POINTSCALEENABLE, 0),
    ZP_RS(POINTSCALE_A, kFloatOne),
    ZP_RS(POINTSCALE_B, kFloatZero),
    ZP_RS(POINTSCALE_C, kFloatZero),
    ZP_RS(MULTISAMPLEANTIALIAS, 1),
    ZP_RS(MULTISAMPLEMASK, kAllBits),
    ZP_RS(PATCHEDGESTYLE, 0),
    ZP_RS(DEBUGMONITORTOKEN, 0),
    ZP_RS(POINTSIZE_MAX, kFloatSixtyFour),
    ZP_RS(INDEXEDVERTEXBLENDENABLE, 0),
    ZP_RS(COLORWRITEENABLE, kColorWriteRgba),
    ZP_RS(TWEENFACTOR, kFloatZero),
    ZP_RS(BLENDOP, kBlendOpAdd),
    ZP_RS(POSITIONDEGREE, kDegreeCubic),
    ZP_RS(NORMALDEGREE, kDegreeLinear),
    ZP_RS(SCISSORTESTENABLE, 0),
    ZP_RS(SLOPESCALEDEPTHBIAS, 0),
    ZP_RS(ANTIALIASEDLINEENABLE, 0),
    ZP_RS(MINTESSELLATIONLEVEL, kFloatOne),
    ZP_RS(MAXTESSELLATIONLEVEL, kFloatOne),
    ZP_RS(ADAPTIVETESS_X, kFloatZero),
    ZP_RS(ADAPTIVETESS_Y, kFloatZero),
    ZP_RS(ADAPTIVETESS_Z, kFloatOne),
    ZP_RS(ADAPTIVETESS_W, kFloatZero),
    ZP_RS(ENABLEADAPTIVETESSELLATION, 0),
    ZP_RS(TWOSIDEDSTENCILMODE, 0),
    ZP_RS(CCW_STENCILFAIL, kStencilKeep),
    ZP_RS(CCW_STENCILZFAIL, kStencilKeep),
    ZP_RS(CCW_STENCILPASS, kStencilKeep),
    ZP_RS(CCW_STENCILFUNC, kCompareAlways),
    ZP_RS(COLORWRITEENABLE1, kColorWriteRgba),
    ZP_RS(COLORWRITEENABLE2, kColorWriteRgba),
    ZP_RS(COLORWRITEENABLE3, kColorWriteRgba),
    ZP_RS(BLENDFACTOR, kAllBits),
    ZP_RS(SRGBWRITEENABLE, 0),
    ZP_RS(DEPTHBIAS, 0),
    ZP_RS(WRAP8, 0),
    ZP_RS(WRAP9, 0),
    ZP_RS(WRAP10, 0),
    ZP_RS(WRAP11, 0),
    ZP_RS(WRAP12, 0),
    ZP_RS(WRAP13, 0),
    ZP_RS(WRAP14, 0),
    ZP_RS(WRAP15, 0),
    ZP_RS(SEPARATEALPHABLENDENABLE, 0),
    ZP_RS(SRCBLENDALPHA, kBlendOne),
    ZP_RS(DESTBLENDALPHA, kBlendZero),
    ZP_RS(BLENDOPALPHA, kBlendOpAdd),
};

#undef ZP_RS
}  // namespace

const D3DRenderStateInfo* D3DRenderStates(size_t& count)
{
    count = sizeof(kStates) / sizeof(kStates[0]);
    return kStates;
}

const D3DRenderStateInfo* FindD3DRenderState(DWORD state)
{
    // A linear scan that compares the stored number, so it depends neither on the table's order
    // nor on gaps in the numbering.
    for (const D3DRenderStateInfo& info : kStates)
        if (info.state == state)
            return &info;
    // A number without an entry gives null, which the caller has to test for.
    return nullptr;
}
