// The hex map's drawing: the terrain blocks of each paint set with the paint
// set's tile texture, the border blends between land kinds, the visible map
// box the shadow and reflection passes ask for, and device loss and restore.

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_go_hexmaparea.h"
#include "hexmap/zp_hexmap_grass.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "hexmap/zp_hexmap_water.h"
#include "kernel/zp_cpu.h"
#include "hexmap/zp_hexmap_wake.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_rc_mesh.h"

namespace {

// Draws the map's ground, borders and objects with Direct3D 9, led by Render, which first makes
// the device resources and loads the paint set textures when they are missing. Terrain and border
// drawing share one pattern: test a block's box against the frustum, bind a program through
// SetupDrawConstants, then draw ranges of the block's index buffer. Objects go from groups to
// batches to mesh instances, and the visibility and fade state that the other passes leave on them
// decides what the shadow pass draws. The draw helpers use the device resources and terrain
// unchecked, so they must run after the checks in Render or RenderProxyPass.
void SetVertexConstant(ShaderProgram* program, const char* name, const float* values, uint32_t registers)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !program)
        return;
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
    if (reg >= 0)
        device->SetVertexShaderConstantF(uint32_t(reg), values, registers);
}

// Uploads exactly one register, so values must point to four floats. A name the program has no
// register for is skipped, which lets SetLightConstants offer its values to any program.
void SetPixelConstant(ShaderProgram* program, const char* name, const float* values)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !program)
        return;
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
    if (reg >= 0)
        device->SetPixelShaderConstantF(uint32_t(reg), values, 1);
}

// A missing texture is replaced by the default one, so a program that samples this stage still has
// something bound. Clearing a stage after drawing therefore goes through SetTexture with null, not
// through here.
void BindTexture(uint32_t stage, GENERAL_TEXTURE* texture)
{
    g_graphics->SetTexture(texture ? texture : g_graphics->GetDefaultTexture(), stage);
}

} // namespace

// Hands out what the last UpdateVisibleMapBox stored. When the result is false the two vectors
// hold no usable box, only an inverted or an outdated one, so callers must test the result first.
bool ZPHexmap::GetVisibleMapBox(Vector3& min, Vector3& max) const
{
    min = visibleMapMin;
    max = visibleMapMax;
    return visibleMapBoxValid;
}

// Joins the world boxes of the terrain blocks that pass the frustum test into one box. Water land
// counts here too, although DrawTerrainBlocks leaves it out.
void ZPHexmap::UpdateVisibleMapBox()
{
    // Cleared before the early return, so a map without terrain reports no box instead of the
    // previous one.
    visibleMapBoxValid = false;
    if (!terrain || !g_graphics)
        return;
    Frustum& frustum = g_graphics->GetFrustum();
    // The box starts inside out, so the first corner taken in replaces both ends on all three
    // axes.
    HexBox box{Vector3(1e20f, 1e20f, 1e20f), Vector3(-1e20f, -1e20f, -1e20f)};
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            HexTerrainBlock& block = terrain->blocks[set][b];
            if (block.buffers.IsEmpty())
                continue;
            OrientedBox placed = block.bounds;
            placed.SetTransform(worldMatrix);
            if (!frustum.TestBox(placed, false))
                continue;
            // The three low bits of the corner number choose the side on x, y and z. Corner 5 is
            // binary 101: plus x, minus y, plus z.
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3& c = placed.worldCentre;
                const Vector3& e = placed.worldExtents;
                const Vector3 p((corner & 1) ? c.x + e.x : c.x - e.x, (corner & 2) ? c.y + e.y : c.y - e.y,
                                (corner & 4) ? c.z + e.z : c.z - e.z);
                box.min = Vector3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
                box.max = Vector3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
            }
            visibleMapBoxValid = true;
        }
    }
    // With no block in view this stores the inside-out start values; visibleMapBoxValid, still
    // false, marks them as unusable.
    visibleMapMin = box.min;
    visibleMapMax = box.max;
}

// The answer dates from the last UpdateVisibleMapBox, which Render calls, and the list stays
// untouched.
bool ZPHexmap::CollectMapBox(CDynamicArray<ZPUID>& /*list*/)
{
    // The shadow and reflection passes take the map when some of its ground
    // is in view.
    return visibleMapBoxValid;
}

void ZPHexmap::GatherObjects(const Frustum& /*frustum*/, CDynamicArray<ZPUID>& /*list*/)
{
    // The map draws its object batches itself; it hands out no children.
}

// Drops the map's reference to each texture and nulls the slot, so a second call does no harm.
// Clearing the flag makes the next Render or RenderProxyPass load the textures again.
void ZPHexmap::ReleaseRenderTextures()
{
    for (GENERAL_TEXTURE*& t : paintSetTextures)
    {
        if (t)
            t->Release();
        t = nullptr;
    }
    for (GENERAL_TEXTURE*& t : paintSetBumpTextures)
    {
        if (t)
            t->Release();
        t = nullptr;
    }
    paintSetTexturesLoaded = false;
}

// A paint set's tilesTexture is preferred, with texture as the fallback. A set that names neither
// keeps a null slot, and BindTexture then draws it with the default texture. The old textures are
// released first because the slots are about to be filled again.
void ZPHexmap::LoadPaintSetTextures()
{
    ReleaseRenderTextures();
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        const ZPHexPaintSet& p = config.paintSets[set];
        const CString& name = p.tilesTexture.IsEmpty() ? p.texture : p.tilesTexture;
        if (!name.IsEmpty())
            LoadTextureSlot(paintSetTextures[set], name.GetText());
        if (!p.bumpTexture.IsEmpty())
            LoadTextureSlot(paintSetBumpTextures[set], p.bumpTexture.GetText());
    }
    // Set whatever the single loads gave, so a texture that can't be loaded is not tried again
    // every frame. Only ReleaseRenderTextures opens the way for another attempt.
    paintSetTexturesLoaded = true;
}

// Direct3D 9 can't reset a device while resources in its default pool are still alive, so they
// have to be let go at this point. The wakes and the grass are optional parts and are told
// separately.
void ZPHexmap::Process_DeviceLost()
{
    // The block buffers, declarations and programs are managed and outlive
    // the loss; only what the device holds in its own memory goes.
    LogWarning("%s%s", "ZPHexmap::Process_DeviceLost", "...");
    ReleaseDeviceObjects();
    if (waterTrace)
        waterTrace->OnDeviceLost();
    if (grass)
        grass->OnDeviceLost();
    LogWarning("OK");
}

void ZPHexmap::Process_DeviceRestored()
{
    if (waterTrace)
        waterTrace->OnDeviceRestored();
    if (grass)
        grass->OnDeviceRestored();
    // Everything else the map draws with was kept; the fog textures are made
    // again and the mask is redrawn from the stamp history.
    CreateFogTextures();
    // Must follow CreateFogTextures, since it needs the new textures to draw into.
    UpdateFogTextures();
}

// Binds both programs and fills every constant the map's shaders share. Constant registers belong
// to the device and not to a program, so this has to run again after each change of program, or
// the new one reads what the last one left.
void ZPHexmap::SetupDrawConstants(ShaderProgram* vertex, ShaderProgram* pixel)
{
    // Binding a program uploads the shared shader constants of its names
    // (the water leaves its own light there); the map's values go after.
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(pixel);
    Matrix4 viewProjection =
        MatrixMultiply(MatrixMultiply(worldMatrix, g_graphics->GetViewMatrix()), g_graphics->GetProjectionMatrix());
    // Positions are row vectors here, so clip x comes from the first column of the product.
    // Transposing puts each column into one register, and the shader gets each clip component from
    // one dot product.
    MatrixTranspose(viewProjection);
    SetVertexConstant(vertex, "mViewProjTranspose", viewProjection.m, 4);
    Matrix4 identity;
    SetVertexConstant(vertex, "mShadowTranspose", identity.m, 4);
    SetLightConstants(vertex, pixel);
    // The grid span, the hex metrics and the camera for every map shader.
    if (IDirect3DDevice9* device = g_graphics->GetDevice())
    {
        // Registers 77 and 106 are fixed numbers and are not looked up by name, so the map's
        // shaders must keep to them. BeginObjectPass writes the same span to 77 for the object
        // batches.
        const Vector3 span = GetGridSpan();
        const float spanRegister[4] = {span.x, span.y, span.z, 1.0f};
        device->SetVertexShaderConstantF(77, spanRegister, 1);
        Vector3 eye;
        g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
        const float cameraRegister[4] = {eye.x, eye.y, eye.z, 1.0f};
        device->SetVertexShaderConstantF(106, cameraRegister, 1);
    }
    // Fills registers 101 and 102 with the half sizes of a hex and their inverses. For a hexSize
    // of 2, register 101 becomes (1, 0, 0.577, 0.5) and 102 becomes (1, 0, 1.732, 0). A size that
    // is zero, negative or not finite leaves both as they were.
    SetHexMetricConstants(hexSize);
    // Every map shader finds the fog on stage 4.
    BindTexture(4, FogStageTexture());
}

void ZPHexmap::SetLightConstants(ShaderProgram* vertex, ShaderProgram* pixel)
{
    // Without a main light the map is lit by white light from straight above.
    float direction[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The scene's ambient colour, as the other model shaders take it.
    const uint32_t packed = g_graphics->GetRenderParamsRef().ambientColor;
    // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. 0x804020
    // gives 0.502, 0.251 and 0.125. The top byte is ignored and alpha is always 1.
    float ambient[4] = {float((packed >> 16) & 0xff) / 255.0f, float((packed >> 8) & 0xff) / 255.0f,
                        float(packed & 0xff) / 255.0f, 1.0f};
    if (ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr)
    {
        const D3DLIGHT9& l = light->light;
        Vector3 d(l.Direction.x, l.Direction.y, l.Direction.z);
        // A direction of almost no length can't be normalized without dividing by about zero, so
        // the downward default stays. The light's colour is taken all the same.
        if (Vec3Dot(d, d) > 1e-12f)
        {
            d = Vec3Normalized(d);
            direction[0] = d.x;
            direction[1] = d.y;
            direction[2] = d.z;
        }
        colour[0] = l.Diffuse.r;
        colour[1] = l.Diffuse.g;
        colour[2] = l.Diffuse.b;
    }
    SetVertexConstant(vertex, "vMainLightDir", direction, 1);
    SetVertexConstant(vertex, "vMainLightColor", colour, 1);
    SetVertexConstant(vertex, "vGlobalAmbientColor", ambient, 1);
    SetPixelConstant(pixel, "vMainLightDir", direction);
}

// Draws the land of each paint set that isn't water and returns the number of draw calls, ground
// pieces included. If a program, the device or the vertex declaration is missing, it draws nothing
// and returns 0.
uint32_t ZPHexmap::DrawTerrainBlocks()
{
    HexDeviceResources& r = *deviceResources;
    ShaderProgram* vertex = r.terrainVertex[0].program;
    ShaderProgram* pixel = r.terrainPixel[0].program;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!vertex || !pixel || !device || !r.declarations[0])
        return 0;
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(pixel);
    SetupDrawConstants(vertex, pixel);
    device->SetVertexDeclaration(r.declarations[0]);
    // Stages 6 and 7 hold the default texture while the blocks are drawn and are emptied at the
    // end.
    BindTexture(6, nullptr);
    BindTexture(7, nullptr);
    Frustum& frustum = g_graphics->GetFrustum();
    g_graphics->BeginTechnique(nullptr, r.techniques[2]);
    uint32_t drawn = 0;
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        // Water land is drawn by the water pass.
        if (GetLandKind(set).water)
            continue;
        BindTexture(0, paintSetTextures[set]);
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            HexTerrainBlock& block = terrain->blocks[set][b];
            // A block is passed over only when it has neither tile triangles nor ground pieces;
            // either one alone is enough to go on.
            if ((block.buffers.IsEmpty() || block.buffers.triangleCount == 0) && block.groundBuffers.IsEmpty())
                continue;
            OrientedBox placed = block.bounds;
            placed.SetTransform(worldMatrix);
            if (!frustum.TestBox(placed, false))
                continue;
            if (!block.buffers.IsEmpty() && block.buffers.triangleCount > 0)
            {
                // The programs are bound with their constants (the ground
                // pieces bind them again as they end).
                device->SetVertexDeclaration(r.declarations[0]);
                // Bound again for each block, because the ground pieces of the block before leave
                // their own texture on stage 0.
                BindTexture(0, paintSetTextures[set]);
                block.buffers.Apply();
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, block.buffers.vertexCount, 0,
                                             block.buffers.triangleCount);
                ++drawn;
            }
            drawn += DrawGroundPieces(block);
        }
    }
    g_graphics->EndTechnique(nullptr, r.techniques[2]);
    g_graphics->SetTexture(nullptr, 6);
    g_graphics->SetTexture(nullptr, 7);
    return drawn;
}

// Draws a block's ground pieces with their own programs, one draw call per material. It runs
// inside the loop of DrawTerrainBlocks, after the block has passed the frustum test. The early
// return comes before anything is bound, so the caller's programs then remain current.
uint32_t ZPHexmap::DrawGroundPieces(HexTerrainBlock& block)
{
    HexDeviceResources& r = *deviceResources;
    ShaderProgram* vertex = r.terrainVertex[4].program;
    ShaderProgram* pixel = r.terrainPixel[4].program;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (block.groundBuffers.IsEmpty() || !vertex || !pixel || !r.declarations[2])
        return 0;
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(pixel);
    SetupDrawConstants(vertex, pixel);
    device->SetVertexDeclaration(r.declarations[2]);
    block.groundBuffers.Apply();
    // Counts triangles, not indices. The materials lie one after another in the index buffer: with
    // 10, 0 and 4 triangles the first starts at index 0, the second is skipped and the third
    // starts at index 30. Their order must therefore match that of the buffer.
    uint32_t start = 0;
    uint32_t drawn = 0;
    for (const HexGroundMaterial& m : block.groundMaterials)
    {
        if (m.triangleCount == 0)
            continue;
        // These are plain device textures, so they are set on the device directly; BindTexture
        // takes only a GENERAL_TEXTURE.
        device->SetTexture(0, m.texture0);
        if (m.texture1)
            device->SetTexture(1, m.texture1);
        else
            BindTexture(1, nullptr);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, block.groundBuffers.vertexCount, start * 3,
                                     m.triangleCount);
        start += m.triangleCount;
        ++drawn;
    }
    g_graphics->SetTexture(nullptr, 1);
    // Brings back the tile programs with their constants for the caller's next block. The vertex
    // declaration, the buffers and stage 0 are not restored; the caller sets them again before it
    // draws.
    SetupDrawConstants(r.terrainVertex[0].program, r.terrainPixel[0].program);
    return drawn;
}

// Draws the blends where land kinds meet and returns the number of draw calls. RenderProxyPass
// calls it in pass 0, so it comes after the ground it blends with. All four programs must exist,
// or neither kind of list is drawn.
uint32_t ZPHexmap::DrawBorderBlends()
{
    HexDeviceResources& r = *deviceResources;
    ShaderProgram* mainVertex = r.borderVertex.program;
    ShaderProgram* mainPixel = r.borderPixel.program;
    ShaderProgram* landVertex = r.terrainVertex[1].program;
    ShaderProgram* landPixel = r.terrainPixel[1].program;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!mainVertex || !mainPixel || !landVertex || !landPixel || !device || !r.declarations[1])
        return 0;
    device->SetVertexDeclaration(r.declarations[1]);
    BindTexture(6, nullptr);
    BindTexture(7, nullptr);
    // Techniques nest: these two stay open for all blocks, while a third opens around each block's
    // land lists. They are closed in reverse order.
    g_graphics->BeginTechnique(nullptr, r.techniques[2]);
    g_graphics->BeginTechnique(nullptr, r.techniques[0]);
    Frustum& frustum = g_graphics->GetFrustum();
    uint32_t drawn = 0;
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
    {
        HexBorderBlock& border = terrain->borders[b];
        if (border.buffers.IsEmpty() || border.buffers.triangleCount == 0)
            continue;
        OrientedBox placed = border.bounds;
        placed.SetTransform(worldMatrix);
        if (!frustum.TestBox(placed, false))
            continue;
        border.buffers.Apply();
        // The main list multiplies the ground by the first border texture.
        if (border.mainTriangles > 0)
        {
            g_graphics->SetVertexShader(mainVertex);
            g_graphics->SetPixelShader(mainPixel);
            // Needed for every block, since the land lists of the block before have left their own
            // programs bound.
            SetupDrawConstants(mainVertex, mainPixel);
            BindTexture(0, nullptr);
            BindTexture(1, hexBorderTextures[0]);
            BindTexture(2, hexBorderTextures[0]);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, border.buffers.vertexCount, 0,
                                         border.mainTriangles);
            ++drawn;
        }
        // The land lists follow it in the index buffer, each blended over
        // the ground with its own land's texture by its alpha.
        g_graphics->BeginTechnique(nullptr, r.techniques[1]);
        g_graphics->SetVertexShader(landVertex);
        g_graphics->SetPixelShader(landPixel);
        SetupDrawConstants(landVertex, landPixel);
        BindTexture(1, hexBorderTextures[1]);
        // Starts behind the main list and moves on by each land's count. With 20 main triangles, 6
        // for land 0 and 4 for land 3, land 0 starts at index 60 and land 3 at index 78. The
        // offset is right even when the main list is empty.
        uint32_t start = border.mainTriangles;
        for (uint32_t land = 0; land < 8; ++land)
        {
            const uint32_t count = border.landTriangles[land];
            if (count == 0)
                continue;
            // The land's number is also its paint set number, which is how the blend finds the
            // texture of the ground it spreads.
            BindTexture(0, paintSetTextures[land]);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, border.buffers.vertexCount, start * 3, count);
            start += count;
            ++drawn;
        }
        g_graphics->EndTechnique(nullptr, r.techniques[1]);
    }
    g_graphics->EndTechnique(nullptr, r.techniques[0]);
    g_graphics->EndTechnique(nullptr, r.techniques[2]);
    for (uint32_t stage : {1u, 2u, 6u, 7u})
        g_graphics->SetTexture(nullptr, stage);
    return drawn;
}

// Draws one batch's instances and returns how many meshes were rendered. The caller must have
// opened the object pass. Outside the shadow pass it tests each instance against the frustum and
// sets which way its fade goes; the shadow pass does no such test and relies on that fade state.
uint32_t ZPHexmap::DrawBatch(HexmapRenderProxy& batch, uint32_t pass, bool shadowPass, const Matrix4& parent)
{
    if (!g_geometry || batch.instances.empty())
        return 0;
    // The shadow pass asks only for the caster flag, so a batch marked HEXRENDER_NO_RENDER can
    // still cast a shadow while it is never drawn itself.
    if (shadowPass ? !(batch.renderFlags & HEXRENDER_SHADOW_CASTER) : (batch.renderFlags & HEXRENDER_NO_RENDER) != 0)
        return 0;
    // Pass 0 draws the opaque batches, pass 1 the blended ones.
    if (((batch.renderFlags & HEXRENDER_ALPHA) != 0) != (pass == 1))
        return 0;
    if (shadowPass)
        g_graphics->BeginTechnique("shadow", techniqueShadow);
    const bool twoSided = (batch.renderFlags & HEXRENDER_TWOSIDED) != 0;
    if (twoSided)
        g_graphics->BeginTechnique("nocull", techniqueNoCull);
    Frustum& frustum = g_graphics->GetFrustum();
    // Without a kernel the step is 0 and the fades stand still.
    const float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    uint32_t drawn = 0;
    for (const auto& owned : batch.instances)
    {
        HexObjectInstance& instance = *owned;
        if (!instance.shown)
            continue;
        ZPMeshResource* mesh = g_geometry->GetMeshResource(instance.uid);
        if (!mesh)
            continue;
        // Applied from left to right: the instance's place in its parent, the parent's place in
        // the map, then the map's place in the world.
        const Matrix4 world = MatrixMultiply(MatrixMultiply(instance.matrix, parent), worldMatrix);
        if (!shadowPass)
        {
            // Works on a copy, so the instance's own box keeps its local coordinates for the next
            // frame.
            OrientedBox placed = instance.bounds;
            placed.SetTransform(world);
            instance.visible = frustum.TestBox(placed, false);
        }
        else
        {
            // An instance the main pass never started fading (idle at
            // full) casts nothing; a fading one moves with the frame time.
            if (instance.fadeState == 0 && instance.fadeValue >= 1.0f)
                continue;
            if (instance.fadeState == 1)
            {
                // Fades move only in the shadow pass. At 0.95 with a step of 0.1 the value stops
                // at 1 and the state goes idle, yet the instance is still drawn this time.
                instance.fadeValue = std::min(instance.fadeValue + step, 1.0f);
                if (instance.fadeValue >= 1.0f)
                    instance.fadeState = 0;
            }
            else if (instance.fadeState == 2)
            {
                // Falling ends at 0.25, not at 0. An instance resting there is below full, so the
                // idle test above doesn't drop it from the shadow pass.
                instance.fadeValue = std::max(instance.fadeValue - step, 0.25f);
                if (instance.fadeValue <= 0.25f)
                    instance.fadeState = 0;
            }
        }
        if (!shadowPass)
        {
            // A model marked "fade" starts falling while out of view, any
            // other starts rising while in view.
            const bool marker = mesh->attributes.Find("fade") >= 0 && mesh->attributes.GetInt("fade") != 0;
            // The two remaining cases, a marked model in view and an unmarked one out of view,
            // leave the fade as it is.
            if (!instance.visible && marker)
                instance.fadeState = 2;
            else if (instance.visible && !marker)
                instance.fadeState = 1;
            // Comes after the fade is set, since a marked model has to start falling just when it
            // is out of view.
            if (!instance.visible)
                continue;
        }
        g_graphics->SetWorldMatrix(world);
        if (instance.underground)
            g_graphics->BeginTechnique("hexmap_blending", -1);
        mesh->Render(world, nullptr, -1, true, nullptr, nullptr);
        if (instance.underground)
            g_graphics->EndTechnique("hexmap_blending", -1);
        ++drawn;
    }
    if (twoSided)
        g_graphics->EndTechnique("nocull", techniqueNoCull);
    if (shadowPass)
        g_graphics->EndTechnique("shadow", techniqueShadow);
    return drawn;
}

// Draws the opaque (0) or blended (1) batches of all object groups and returns the number of
// meshes drawn.
uint32_t ZPHexmap::DrawObjectBatches(uint32_t pass)
{
    if (!terrain || !g_graphics)
        return 0;
    const bool shadow = IsShadowPass();
    // The ambient sounds follow the land the main pass sees.
    if (pass == 0 && !shadow && !IsMinimapSnapshot() && !IsReflectionPass())
        CountVisibleCells();
    uint32_t drawn = 0;
    // Opened once around all groups. EndObjectPass picks the techniques to close from its
    // arguments, so both calls must be given the same ones.
    BeginObjectPass(shadow, false);
    for (HexObjectGroup& group : terrain->groups)
        drawn += DrawGroupInView(group, pass, shadow);
    EndObjectPass(shadow, false);
    return drawn;
}

// Tests the whole group first, which spares the test of each instance when the group is out of
// view. The result stays on the group for the shadow pass; every other pass, reflections included,
// overwrites it.
uint32_t ZPHexmap::DrawGroupInView(HexObjectGroup& group, uint32_t pass, bool shadow)
{
    if (group.batches.empty())
        return 0;
    // The shadow pass draws what the main pass saw.
    if (!shadow)
    {
        OrientedBox placed = group.bounds;
        placed.SetTransform(worldMatrix);
        group.visible = g_graphics->GetFrustum().TestBox(placed, false);
    }
    if (!group.visible)
        return 0;
    const Matrix4 identity;
    uint32_t drawn = 0;
    for (const auto& batch : group.batches)
        drawn += DrawBatch(*batch, pass, shadow, identity);
    return drawn;
}

// Draws the map for whichever pass is running. The shadow and reflection passes skip the ground
// and take only the opaque object batches, besides refreshing the fog textures and the visible
// box.
void ZPHexmap::Render()
{
    // Zeroed before the early returns, so a hidden map reports nothing drawn.
    lastDrawnBlocks = 0;
    lastDrawnObjects = 0;
    if ((dwflags & HEXGROUP_HIDDEN) || !terrain || !g_graphics || !g_graphics->GetDevice())
        return;
    // Covers the first frame as well as resources that are no longer made. If making them fails,
    // this frame draws nothing and the next one tries again.
    if (!deviceResources || !deviceResources->made)
        if (!CreateDeviceResources())
            return;
    if (!paintSetTexturesLoaded)
        LoadPaintSetTextures();
    const bool shadow = IsShadowPass();
    const bool reflection = IsReflectionPass();
    // The fog textures are kept current; the dark quad lies under the map.
    RenderFogTextures();
    if (!shadow && !reflection)
        DrawFogBorder();
    UpdateVisibleMapBox();
    if (!shadow && !reflection)
    {
        lastDrawnBlocks = DrawTerrainBlocks();
        g_graphics->SetVertexShader(nullptr);
        g_graphics->SetPixelShader(nullptr);
        lastDrawnObjects += DrawWaterObjectBatches(0);
    }
    lastDrawnObjects += DrawObjectBatches(0);
    // Unbinds the programs so that later fixed-function drawing isn't run through the map's
    // shaders.
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    g_graphics->SetTexture(nullptr, 0);
    if (!shadow && !reflection)
    {
        // Comes after DrawObjectBatches, which has just counted the visible cells of each paint
        // set in the main pass.
        UpdateAmbientSounds(false);
        SetSpotFrustum(&g_graphics->GetFrustum());
    }
    // Without its proxies (a map outside a scene) the map draws their
    // passes itself.
    if (!ZPIGObject::FromUid(renderProxies[0]))
        RenderProxyPass(0);
    // Each slot is tested by itself, so a single missing proxy is stood in for alone. Pass 1 comes
    // second because the water and the blended batches must lie over the borders and the grass of
    // pass 0.
    if (!ZPIGObject::FromUid(renderProxies[1]))
        RenderProxyPass(1);
}
