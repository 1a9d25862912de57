/*
 * Drives D3DDeviceState on its own, without a device: starting values, refused arguments, the
 * references that bindings hold, and the checks made before a draw. Textures and buffers are the
 * memory classes, made with null for their first two arguments. A new resource has one reference,
 * which belongs to the test, and a binding adds another. The test releases its own reference last,
 * after the state has let go, so the state never holds a pointer to a deleted object.
 */
#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/d3d9_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(D3D9DeviceState, TextureStagesStartAsOnANewDevice)
{
    struct Case
    {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    // Stage 0 starts with a working colour and alpha operation, and the stages after it start
    // disabled. The texture coordinate index is the one value here that follows the stage number:
    // stage 6 starts with 6.
    const Case cases[] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},     {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},   {7, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
        {3, D3DTSS_COLORARG1, D3DTA_TEXTURE},     {3, D3DTSS_COLORARG2, D3DTA_CURRENT},
        {5, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},     {5, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
        {2, D3DTSS_COLORARG0, D3DTA_CURRENT},     {2, D3DTSS_ALPHAARG0, D3DTA_CURRENT},
        {2, D3DTSS_RESULTARG, D3DTA_CURRENT},     {6, D3DTSS_TEXCOORDINDEX, 6},
        {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0},     {4, D3DTSS_BUMPENVMAT00, 0},
        {4, D3DTSS_CONSTANT, 0},
    };
    D3DDeviceState state;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " type " << c.type);
        // Many expected values are 0, so the variable starts with something else. A getter that
        // returns D3D_OK without writing is then caught.
        DWORD value = 0xDEADBEEF;
        ASSERT_EQ(state.GetTextureStageState(c.stage, c.type, &value), D3D_OK);
        EXPECT_EQ(value, c.value);
    }
}

TEST(D3D9DeviceState, SamplersStartWrappedPointFilteredWithoutMipFilter)
{
    struct Case
    {
        D3DSAMPLERSTATETYPE type;
        DWORD value;
    };
    const Case cases[] = {
        {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
        {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP}, {D3DSAMP_BORDERCOLOR, 0},
        {D3DSAMP_MAGFILTER, D3DTEXF_POINT},   {D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {D3DSAMP_MIPFILTER, D3DTEXF_NONE},    {D3DSAMP_MIPMAPLODBIAS, 0},
        {D3DSAMP_MAXMIPLEVEL, 0},             {D3DSAMP_MAXANISOTROPY, 1},
        {D3DSAMP_SRGBTEXTURE, 0},
    };
    D3DDeviceState state;
    // Both ends of the pixel samplers, the displacement map sampler and the last vertex texture
    // sampler. The numbers are not consecutive, so each group has to be covered.
    const DWORD samplers[] = {0, 15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER3};
    for (DWORD sampler : samplers)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "sampler " << sampler << " type " << c.type);
            DWORD value = 0xDEADBEEF;
            ASSERT_EQ(state.GetSamplerState(sampler, c.type, &value), D3D_OK);
            EXPECT_EQ(value, c.value);
        }
}

TEST(D3D9DeviceState, SettersRefuseNumbersDirect3D9DoesNotHave)
{
    D3DDeviceState state;
    DWORD value = 0;
    // 6 lies just below D3DRS_ZENABLE, which is 7 and the first render state; the limit in the
    // next call is the first number past the end.
    EXPECT_EQ(state.SetRenderState(6, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetRenderState(kD3DRenderStateLimit, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
    // 12 and 25 are gaps inside the range of stage states, so comparing with the largest number is
    // not enough to refuse them.
    EXPECT_EQ(state.SetTextureStageState(0, 12, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetTextureStageState(0, 25, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetTextureStageState(kD3DTextureStages, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    // 16 comes right after the pixel samplers 0 to 15 and well before the special ones, and the
    // next call is one past the last vertex sampler.
    EXPECT_EQ(state.SetSamplerState(16, D3DSAMP_ADDRESSU, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetSamplerState(D3DVERTEXTEXTURESAMPLER3 + 1, D3DSAMP_ADDRESSU, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetSamplerState(0, 14, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.GetSamplerState(0, 0, &value), D3DERR_INVALIDCALL);
    D3DMATRIX matrix = D3DIdentityMatrix();
    // The world matrices end at 255, so 256 is the first number past them. 24 in the call after
    // that falls in the gap between the texture transforms and the world matrices.
    EXPECT_EQ(state.SetTransform(D3DTS_WORLDMATRIX(255), &matrix), D3D_OK);
    EXPECT_EQ(state.SetTransform(D3DTS_WORLDMATRIX(256), &matrix), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetTransform(D3DTRANSFORMSTATETYPE(24), &matrix), D3DERR_INVALIDCALL);
    const float plane[4] = {};
    EXPECT_EQ(state.SetClipPlane(5, plane), D3D_OK);
    EXPECT_EQ(state.SetClipPlane(6, plane), D3DERR_INVALIDCALL);
    float floats[8] = {};
    // The last register can be written alone, but a count of 2 from there runs one register past
    // the end.
    EXPECT_EQ(state.SetConstantF(true, kD3DPixelFloatConstants - 1, floats, 1), D3D_OK);
    EXPECT_EQ(state.SetConstantF(true, kD3DPixelFloatConstants - 1, floats, 2), D3DERR_INVALIDCALL);
    // Start plus count wraps round to 1 in 32 bits, so a plain check of the sum would let this
    // through.
    EXPECT_EQ(state.SetConstantF(false, 0xFFFFFFFFu, floats, 2), D3DERR_INVALIDCALL);
    D3DLIGHT9 light;
    // Direct3D 9 has light types 1 to 3, so 4 is the first that is not one.
    light.Type = static_cast<D3DLIGHTTYPE>(4);
    EXPECT_EQ(state.SetLight(0, &light), D3DERR_INVALIDCALL);
}

TEST(D3D9DeviceState, BindingsHoldAReferenceUntilReplacedOrRestored)
{
    UINT levels = 0;
    // Fills in levels, the number of mip levels that the texture constructor below needs.
    ASSERT_EQ(CheckTextureCreation(D3DRTYPE_TEXTURE, 4, 4, 1, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, levels), D3D_OK);
    auto* texture = new MemoryTexture(nullptr, nullptr, 4, 4, levels, 0, D3DFMT_A8, D3DPOOL_MANAGED);
    auto* buffer = new MemoryVertexBuffer(nullptr, nullptr, 64, 0, 0, D3DPOOL_MANAGED);
    D3DDeviceState state;
    ASSERT_EQ(state.SetTexture(3, texture), D3D_OK);
    ASSERT_EQ(state.SetStreamSource(2, buffer, 16, 12), D3D_OK);
    // One reference from new and one from the binding.
    EXPECT_EQ(texture->RefCount(), 2u);
    EXPECT_EQ(buffer->RefCount(), 2u);
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    ASSERT_EQ(state.GetStreamSource(2, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, buffer);
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(stride, 12u);
    // GetStreamSource adds a reference for its caller, as COM getters do. Without this Release the
    // buffer would not come back to one reference below.
    bound->Release();
    // Stream offsets must be multiples of four: 16 was accepted above, 2 is not.
    EXPECT_EQ(state.SetStreamSource(2, buffer, 2, 12), D3DERR_INVALIDCALL);
    state.SetTexture(3, nullptr);
    EXPECT_EQ(texture->RefCount(), 1u);
    state.SetTexture(3, texture);
    // Restore puts the starting values back and drops the bindings with their references. Called
    // with true here, it leaves D3DRS_ZENABLE at 1.
    state.Restore(8, 8, 6, true);
    EXPECT_EQ(texture->RefCount(), 1u);
    EXPECT_EQ(buffer->RefCount(), 1u);
    DWORD zenable = 0;
    state.GetRenderState(D3DRS_ZENABLE, &zenable);
    EXPECT_EQ(zenable, 1u);
    texture->Release();
    buffer->Release();
}

TEST(D3D9DeviceState, TexturesBindOnlyFromDrawablePoolsAndVertexSamplersOnlyWithVertexTextures)
{
    UINT levels = 0;
    ASSERT_EQ(CheckTextureCreation(D3DRTYPE_TEXTURE, 4, 4, 1, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, levels), D3D_OK);
    struct Case
    {
        D3DPOOL pool;
        DWORD sampler;
        bool vertexTextures;
        HRESULT wanted;
    };
    // Managed and default textures can be bound, system memory and scratch ones can't, whatever
    // the sampler. Vertex samplers, and the displacement map sampler, are refused while vertex
    // textures are off.
    const Case cases[] = {
        {D3DPOOL_MANAGED, 0, false, D3D_OK},
        {D3DPOOL_DEFAULT, 15, false, D3D_OK},
        {D3DPOOL_SYSTEMMEM, 0, false, D3DERR_INVALIDCALL},
        {D3DPOOL_SCRATCH, 0, true, D3DERR_INVALIDCALL},
        {D3DPOOL_MANAGED, D3DVERTEXTEXTURESAMPLER0, false, D3DERR_INVALIDCALL},
        {D3DPOOL_MANAGED, D3DDMAPSAMPLER, false, D3DERR_INVALIDCALL},
        {D3DPOOL_MANAGED, D3DVERTEXTEXTURESAMPLER3, true, D3D_OK},
    };
    for (const Case& c : cases)
    {
        auto* texture = new MemoryTexture(nullptr, nullptr, 4, 4, levels, 0, D3DFMT_A8, c.pool);
        D3DDeviceState state;
        // The last argument says whether vertex textures may be used, so it has to be set before
        // the binding is tried.
        state.Restore(8, 8, 6, false, c.vertexTextures);
        EXPECT_EQ(state.SetTexture(c.sampler, texture), c.wanted) << c.pool << " " << c.sampler;
        DWORD slot = 0;
        // Sampler numbers have gaps, while the state keeps its textures by slot, so the number is
        // translated before looking.
        ASSERT_TRUE(D3DSamplerSlot(c.sampler, slot));
        EXPECT_EQ(state.Texture(slot) == texture, c.wanted == D3D_OK);
        // Null is accepted even on a sampler that has just refused the texture. It also gives back
        // the state's reference before the test drops its own.
        EXPECT_EQ(state.SetTexture(c.sampler, nullptr), D3D_OK);
        texture->Release();
    }
}

TEST(D3D9DeviceState, UserPointerDrawsUnbindStreamZeroAndIndexedOnesTheIndices)
{
    for (bool indexed : {false, true})
    {
        auto* buffer = new MemoryVertexBuffer(nullptr, nullptr, 64, 0, 0, D3DPOOL_MANAGED);
        auto* indices = new MemoryIndexBuffer(nullptr, nullptr, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
        D3DDeviceState state;
        ASSERT_EQ(state.SetStreamSource(0, buffer, 4, 16), D3D_OK);
        // The same buffer sits on stream 1 as well, which shows that only stream 0 is cleared,
        // along with its offset and stride.
        ASSERT_EQ(state.SetStreamSource(1, buffer, 0, 16), D3D_OK);
        ASSERT_EQ(state.SetIndices(indices), D3D_OK);
        state.AfterUserPointerDraw(indexed);
        EXPECT_EQ(state.StreamAt(0).buffer, nullptr);
        EXPECT_EQ(state.StreamAt(0).offset, 0u);
        EXPECT_EQ(state.StreamAt(0).stride, 0u);
        EXPECT_EQ(state.StreamAt(1).buffer, buffer);
        // The indices must be gone after an indexed draw and still bound after one without
        // indices.
        EXPECT_EQ(state.Indices() == nullptr, indexed);
        // Drops what the draw left bound: stream 1 in both runs, and the indices in the run
        // without them in the draw. Either way the counts are back to the test's own reference.
        state.ReleaseBindings();
        EXPECT_EQ(buffer->RefCount(), 1u);
        EXPECT_EQ(indices->RefCount(), 1u);
        buffer->Release();
        indices->Release();
    }
}

TEST(D3D9DeviceState, DrawCallsAreCheckedBeforeTheirData)
{
    struct Case
    {
        bool inScene;
        D3DPRIMITIVETYPE type;
        UINT primitives;
        DWORD fvf;
        HRESULT wanted;
    };
    // The limit handed to CheckDraw is 100 primitives, so 100 passes and 101 does not. Primitive
    // types run from 1 to 6, which puts 0 and 7 just outside. The last case fails because an FVF
    // of 0 describes no vertex.
    const Case cases[] = {
        {true, D3DPT_TRIANGLELIST, 2, D3DFVF_XYZ, D3D_OK},
        {false, D3DPT_TRIANGLELIST, 2, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {true, D3DPT_TRIANGLELIST, 0, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {true, D3DPT_POINTLIST, 101, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {true, D3DPT_POINTLIST, 100, D3DFVF_XYZ, D3D_OK},
        {true, D3DPRIMITIVETYPE(0), 1, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {true, D3DPRIMITIVETYPE(7), 1, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {true, D3DPT_TRIANGLESTRIP, 1, 0, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        D3DDeviceState state;
        ASSERT_EQ(state.SetFVF(c.fvf), D3D_OK);
        EXPECT_EQ(state.CheckDraw(c.inScene, c.type, c.primitives, 100), c.wanted)
            << c.inScene << " " << c.type << " " << c.primitives;
    }
    // A line strip needs one vertex more than it has lines, 4 + 1 = 5; a fan needs two more than
    // its triangles, 4 + 2 = 6; a line list shares none, 4 * 2 = 8.
    EXPECT_EQ(D3DPrimitiveVertices(D3DPT_LINESTRIP, 4), 5u);
    EXPECT_EQ(D3DPrimitiveVertices(D3DPT_TRIANGLEFAN, 4), 6u);
    EXPECT_EQ(D3DPrimitiveVertices(D3DPT_LINELIST, 4), 8u);
}

TEST(D3D9DeviceState, UnsetLightsAreRefusedUntilEnabledOrSet)
{
    D3DDeviceState state;
    D3DLIGHT9 light;
    BOOL enabled = TRUE;
    EXPECT_EQ(state.GetLight(9, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.GetLightEnable(9, &enabled), D3DERR_INVALIDCALL);
    light.Type = D3DLIGHT_POINT;
    light.Range = 50.0f;
    ASSERT_EQ(state.SetLight(9, &light), D3D_OK);
    ASSERT_EQ(state.GetLightEnable(9, &enabled), D3D_OK);
    // Setting a light makes it known but does not switch it on. The variable still held TRUE from
    // its start, so the FALSE was written by the getter.
    EXPECT_EQ(enabled, FALSE);
    state.LightEnable(9, TRUE);
    D3DLIGHT9 read;
    state.GetLight(9, &read);
    // Enabling a light that has been set must keep its description and not replace it with a
    // default one.
    EXPECT_EQ(read.Type, D3DLIGHT_POINT);
    EXPECT_EQ(read.Range, 50.0f);
    state.GetLightEnable(9, &enabled);
    EXPECT_EQ(enabled, TRUE);
}

}  // namespace
