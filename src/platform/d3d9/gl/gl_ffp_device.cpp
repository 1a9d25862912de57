// The device's side of the fixed-function pipeline: keys from the current
// state and the uniform blocks the generated stages read.
#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_translate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void Value(const D3DCOLORVALUE& color, float out[4])
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

// The sixteen floats go over in memory order, untransposed, so the four rows of the D3DMATRIX land
// one after another in the block.
void Matrix(const D3DMATRIX& m, float out[16])
{
    std::memcpy(out, &m.m[0][0], 16 * sizeof(float));
}

// A type with no GL vertex format counts as 0 components, the same as an absent element. GL_BGRA
// stands in the size field as a token, not a count: cast straight to uint8_t, 0x80E1 would become
// 225, so it is turned into 4 first.
uint8_t Components(BYTE declType)
{
    GlVertexFormat format;
    if (!GlVertexElementFormat(declType, format))
        return 0;
    return uint8_t(format.size == GL_BGRA ? 4 : format.size);
}

// Whether the projection makes w the eye distance (table fog then reads w).
bool PerspectiveProjection(const D3DMATRIX& p)
{
    // With row vectors the fourth column makes w. The column (0, 0, 0, 1) of an orthographic
    // matrix leaves w at 1, while the usual perspective column (0, 0, 1, 0) makes it the
    // view-space z.
    return p._14 != 0.0f || p._24 != 0.0f || p._34 != 0.0f || p._44 != 1.0f;
}

} // namespace

// Gathers the declaration first, since blending and the colour sources depend on which elements it
// holds, then the render and stage states. Fields that cannot matter stay 0 (pretransformed
// vertices leave blending, lighting and fog untouched), so states that differ only there share one
// program.
FfpVertexKey GlDevice::BuildVertexKey() const
{
    const DWORD* rs = m_state->RenderStates();
    FfpVertexKey key;
    for (const D3DVERTEXELEMENT9& element : *m_elements)
        {
            switch (element.Usage)
            {
            case D3DDECLUSAGE_POSITIONT: key.positionT = element.UsageIndex == 0; break;
            case D3DDECLUSAGE_NORMAL: key.normal |= element.UsageIndex == 0; break;
            case D3DDECLUSAGE_PSIZE: key.pointSize |= element.UsageIndex == 0; break;
            case D3DDECLUSAGE_COLOR:
                if (element.UsageIndex == 0)
                    key.diffuse = 1;
                else if (element.UsageIndex == 1)
                    key.specular = 1;
                break;
            case D3DDECLUSAGE_BLENDWEIGHT:
                if (element.UsageIndex == 0)
                    key.blendWeights = Components(element.Type);
                break;
            case D3DDECLUSAGE_BLENDINDICES:
                // D3DCOLOR indices are keyed apart because their bytes lie as B, G, R, A, unlike
                // the plain order of UBYTE4. Any other type is keyed as 1.
                if (element.UsageIndex == 0)
                    key.blendIndices = element.Type == D3DDECLTYPE_D3DCOLOR ? 2 : 1;
                break;
            case D3DDECLUSAGE_TEXCOORD:
                // The bound keeps the write inside texcoordSizes; higher usage indices are
                // dropped.
                if (element.UsageIndex < 8)
                    key.texcoordSizes[element.UsageIndex] = Components(element.Type);
                break;
            default: break;
            }
        }
    bool transformed = !key.positionT;
    if (transformed)
    {
        DWORD blend = rs[D3DRS_VERTEXBLEND];
        // n weights blend n + 1 matrices, the last weight being what the others leave of 1.
        // D3DVBF_3WEIGHTS asks for 4 matrices, but a declaration with two weight components brings
        // that down to min(4, 2 + 1) = 3. Disabled blending and tweening both give 0, which means
        // world matrix 0 alone.
        unsigned matrices = blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS ? unsigned(blend) + 1
                            : blend == D3DVBF_0WEIGHTS                         ? 1u
                                                                               : 0u;
        // The declaration must hold the weights the state asks for.
        matrices = std::min<unsigned>(matrices, unsigned(key.blendWeights) + 1);
        key.blendMatrices = uint8_t(matrices);
        // Indices count only when some matrix is blended and the declaration supplies them.
        // D3DVBF_0WEIGHTS with indices is a valid case: one matrix, picked per vertex.
        key.indexed = matrices > 0 && rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && key.blendIndices;
    }
    // Lighting and the generated coordinates read both.
    if (transformed)
    {
        key.localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
        key.normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    }
    if (transformed && rs[D3DRS_LIGHTING])
    {
        key.lighting = 1;
        key.specularEnable = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
        static const D3DRENDERSTATETYPE kSources[4] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                                                       D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE};
        for (int i = 0; i < 4; ++i)
        {
            DWORD source = rs[kSources[i]];
            // A colour source is honoured only if the vertex really carries that colour.
            // D3DMCS_COLOR1 without a diffuse element falls back to the material, so the generated
            // text never asks for a missing input.
            bool fromVertex = rs[D3DRS_COLORVERTEX] && ((source == D3DMCS_COLOR1 && key.diffuse) ||
                                                         (source == D3DMCS_COLOR2 && key.specular));
            key.sources[i] = uint8_t(fromVertex ? source : D3DMCS_MATERIAL);
        }
        // Enabled lights are packed without gaps, so slot n here must be the same light as
        // block.lights[n] in UploadFixedBlocks. Both walk the same container with the same test
        // and limit; change them together. Light types start at 1, which leaves 0 free to mark the
        // end.
        unsigned count = 0;
        for (const auto& entry : m_state->Lights())
            if (entry.second.enabled && count < kFfpLights)
                key.lights[count++] = uint8_t(entry.second.light.Type);
    }
    // Table fog takes precedence: with a table mode set, the vertex side computes none and the
    // pixel side works from depth or w.
    if (transformed && rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE &&
        rs[D3DRS_FOGVERTEXMODE] <= D3DFOG_LINEAR)
    {
        key.fog = uint8_t(rs[D3DRS_FOGVERTEXMODE]);
        // The range flag is dropped when no vertex fog mode is set, so it cannot split otherwise
        // equal keys.
        key.rangeFog = key.fog && rs[D3DRS_RANGEFOGENABLE] ? 1 : 0;
    }
    key.pointScale = rs[D3DRS_POINTSCALEENABLE] ? 1 : 0;
    for (unsigned stage = 0; stage < kFfpStages; ++stage)
    {
        // The low word picks the coordinate set and the high word the generator: 0x00020001 gives
        // texIndex 1 and texGen 2, the camera-space position. Sets above 7 are clamped to 7, and
        // an unknown generator becomes 0, plain coordinates.
        DWORD index = m_state->StageStates(stage)[D3DTSS_TEXCOORDINDEX];
        key.texIndex[stage] = uint8_t(std::min<DWORD>(index & 0xFFFF, 7));
        DWORD gen = index >> 16;
        key.texGen[stage] = uint8_t(gen <= (D3DTSS_TCI_SPHEREMAP >> 16) ? gen : 0);
        // The mask strips D3DTTFF_PROJECTED, so 0x103 counts as 3 here. The divide itself belongs
        // to the pixel key.
        DWORD count = m_state->StageStates(stage)[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
        key.texTransform[stage] = uint8_t(count <= D3DTTFF_COUNT4 ? count : 0);
    }
    return key;
}

// Stages are read up to the first one that is disabled or has an unknown colour operation. Those
// after it keep their defaults, so leftover state there does not lead to another program.
FfpPixelKey GlDevice::BuildPixelKey() const
{
    const DWORD* rs = m_state->RenderStates();
    FfpPixelKey key;
    for (unsigned i = 0; i < kFfpStages; ++i)
    {
        const DWORD* ts = m_state->StageStates(i);
        DWORD colorOp = ts[D3DTSS_COLOROP];
        if (colorOp <= D3DTOP_DISABLE || colorOp > D3DTOP_LERP)
            break;
        FfpStageKey& stage = key.stages[i];
        IDirect3DBaseTexture9* texture = m_state->Texture(i);
        // Volume textures are looked for only when GlTextureOf yields nothing. Among the rest, any
        // target but a cube map is keyed as 2D.
        if (GlTextureAccess* surfaces = texture ? GlTextureOf(texture) : nullptr)
            stage.texture = surfaces->Gl().Target() == GL_TEXTURE_CUBE_MAP ? 2 : 1;
        else if (texture && dynamic_cast<GlVolumeTexture*>(texture))
            stage.texture = 3;
        D3DStageRun set;
        set.colorOp = colorOp;
        DWORD alphaOp = ts[D3DTSS_ALPHAOP];
        set.alphaOp = alphaOp >= D3DTOP_DISABLE && alphaOp <= D3DTOP_LERP ? alphaOp : D3DTOP_DISABLE;
        static const D3DTEXTURESTAGESTATETYPE kColor[3] = {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2};
        static const D3DTEXTURESTAGESTATETYPE kAlpha[3] = {D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
        for (int a = 0; a < 3; ++a)
        {
            set.colorArgs[a] = ts[kColor[a]];
            set.alphaArgs[a] = ts[kAlpha[a]];
        }
        // The key is built from what RunD3DStage returns, not from the raw states, so settings it
        // returns alike share one program.
        const D3DStageRun run = RunD3DStage(set, stage.texture != 0);
        stage.colorOp = uint8_t(run.colorOp);
        stage.alphaOp = uint8_t(run.alphaOp);
        for (int a = 0; a < 3; ++a)
        {
            // 0x3F keeps the source selector (low four bits) with the complement (0x10) and
            // alpha-replicate (0x20) modifiers: a complemented texture argument stays 0x12.
            stage.colorArg[a] = uint8_t(run.colorArgs[a] & 0x3F);
            stage.alphaArg[a] = uint8_t(run.alphaArgs[a] & 0x3F);
        }
        stage.resultTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? 1 : 0;
        DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        DWORD count = flags & 0xFF;
        // The count doubles as the number of the coordinate to divide by: flags 0x103 give
        // projected = 3. PROJECTED with a count of 0 leaves the field 0, so no divide.
        if ((flags & D3DTTFF_PROJECTED) && count >= D3DTTFF_COUNT1 && count <= D3DTTFF_COUNT4)
            stage.projected = uint8_t(count);
        key.stageCount = uint8_t(i + 1);
    }
    key.specularAdd = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    if (rs[D3DRS_FOGENABLE])
    {
        switch (rs[D3DRS_FOGTABLEMODE])
        {
        case D3DFOG_EXP: key.fog = FfpFog::TableExp; break;
        case D3DFOG_EXP2: key.fog = FfpFog::TableExp2; break;
        case D3DFOG_LINEAR: key.fog = FfpFog::TableLinear; break;
        // Also taken when neither fog mode is set: the pixel side then still reads its factor from
        // v_FOG0.x.
        default: key.fog = FfpFog::Vertex; break;
        }
        // The projection decides between depth and w, so with table fog a new projection matrix
        // can change the key and not just the uniform data.
        if (key.fog != FfpFog::Vertex)
            key.wFog = PerspectiveProjection(m_state->Projection()) ? 1 : 0;
    }
    // A compiled vertex program may write fewer varyings than the generated one, so its GLSL is
    // searched for those it does write. Without such a program the default, all of them, stands.
    if (m_state->VertexShader())
        key.varyings = FfpVaryingsOfProgram(static_cast<GlVertexShader*>(m_state->VertexShader())->Shader().Record().glsl);
    return key;
}

// Picks a generated stage for each side that has no program. The early return holds only while the
// keys are clean and each missing program already has its stage. It does not notice one vertex
// program replacing another, so such a change has to set m_ffpKeysDirty: the pixel key holds that
// program's varyings. The pointers are borrowed from the cache, which owns the stages.
void GlDevice::ChooseFixedStages()
{
    if (!m_ffpKeysDirty && (m_state->VertexShader() || m_ffpVertex) && (m_state->PixelShader() || m_ffpPixel))
        return;
    m_ffpVertex = m_state->VertexShader() ? nullptr : &m_core->ffp->Vertex(BuildVertexKey());
    m_ffpPixel = m_state->PixelShader() ? nullptr : &m_core->ffp->Pixel(BuildPixelKey());
    m_ffpKeysDirty = false;
}

// Brings both uniform blocks up to date and binds them. Each has its own dirty flag, so a changed
// light or fog colour does not resend the 16,384 bytes of world matrices. The buffers must already
// have storage of full size, as glBufferSubData cannot allocate it.
void GlDevice::UploadFixedBlocks()
{
    if (m_ffpDataDirty)
    {
        const DWORD* rs = m_state->RenderStates();
        FfpFixedBlock block;
        // Clears the members that are not set below, such as unused light slots and the spare
        // floats of each vec4, which would otherwise upload stack contents.
        std::memset(&block, 0, sizeof block);
        const D3DMATRIX& view = m_state->View();
        const D3DVIEWPORT9& viewport = m_state->Viewport();
        const D3DMATERIAL9& material = m_state->Material();
        Matrix(view, block.view);
        Matrix(m_state->Projection(), block.projection);
        for (unsigned i = 0; i < kFfpStages; ++i)
            Matrix(m_state->TextureTransform(i), block.texture[i]);
        block.viewport[0] = float(viewport.X);
        block.viewport[1] = float(viewport.Y);
        block.viewport[2] = float(viewport.Width);
        block.viewport[3] = float(viewport.Height);
        block.depthRange[0] = viewport.MinZ;
        block.depthRange[1] = viewport.MaxZ;
        Value(material.Diffuse, block.material[0]);
        Value(material.Ambient, block.material[1]);
        Value(material.Specular, block.material[2]);
        Value(material.Emissive, block.material[3]);
        block.material[4][0] = material.Power;
        GlColorToFloats(rs[D3DRS_AMBIENT], block.ambient);
        // Lights go in view space, in the order of their indices.
        unsigned count = 0;
        for (const auto& entry : m_state->Lights())
        {
            // Must skip exactly the lights BuildVertexKey skips, or the types in the key would be
            // paired with another light's data.
            if (!entry.second.enabled || count >= kFfpLights)
                continue;
            const D3DLIGHT9& light = entry.second.light;
            float(&out)[7][4] = block.lights[count++];
            Value(light.Diffuse, out[0]);
            Value(light.Specular, out[1]);
            Value(light.Ambient, out[2]);
            const float p[3] = {light.Position.x, light.Position.y, light.Position.z};
            const float d[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
            for (int c = 0; c < 3; ++c)
            {
                // The position is a point, so the view's translation row is added; the direction
                // leaves it out. Under a view that only moves by (0, 0, 5), a light at the origin
                // lands at (0, 0, 5) and its direction stays as it was.
                out[3][c] = p[0] * view.m[0][c] + p[1] * view.m[1][c] + p[2] * view.m[2][c] + view.m[3][c];
                out[4][c] = d[0] * view.m[0][c] + d[1] * view.m[1][c] + d[2] * view.m[2][c];
            }
            out[3][3] = light.Range;
            out[4][3] = light.Falloff;
            out[5][0] = light.Attenuation0;
            out[5][1] = light.Attenuation1;
            out[5][2] = light.Attenuation2;
            // Theta and Phi are full cone angles in radians, so half of each is measured from the
            // axis. A Phi of 90 degrees is stored as cos 45 = 0.707, ready to compare with a dot
            // product.
            out[6][0] = std::cos(light.Theta * 0.5f);
            out[6][1] = std::cos(light.Phi * 0.5f);
        }
        // Float render states are stored as bit patterns in a DWORD. Converting by value would
        // turn 1.0, held as 0x3F800000, into 1065353216.
        block.fog[0] = GlFloatFromBits(rs[D3DRS_FOGSTART]);
        block.fog[1] = GlFloatFromBits(rs[D3DRS_FOGEND]);
        block.fog[2] = GlFloatFromBits(rs[D3DRS_FOGDENSITY]);
        GlColorToFloats(rs[D3DRS_FOGCOLOR], block.fogColor);
        GlColorToFloats(rs[D3DRS_TEXTUREFACTOR], block.textureFactor);
        for (unsigned i = 0; i < kFfpStages; ++i)
            GlColorToFloats(m_state->StageStates(i)[D3DTSS_CONSTANT], block.stageConstants[i]);
        block.point[0] = GlFloatFromBits(rs[D3DRS_POINTSIZE]);
        block.point[1] = GlFloatFromBits(rs[D3DRS_POINTSIZE_MIN]);
        block.point[2] = GlFloatFromBits(rs[D3DRS_POINTSIZE_MAX]);
        block.pointScale[0] = GlFloatFromBits(rs[D3DRS_POINTSCALE_A]);
        block.pointScale[1] = GlFloatFromBits(rs[D3DRS_POINTSCALE_B]);
        block.pointScale[2] = GlFloatFromBits(rs[D3DRS_POINTSCALE_C]);
        m_gl->glBindBuffer(GL_UNIFORM_BUFFER, m_ffpBuffers[0]);
        m_gl->glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
        m_ffpDataDirty = false;
    }
    if (m_ffpWorldDirty)
    {
        m_gl->glBindBuffer(GL_UNIFORM_BUFFER, m_ffpBuffers[1]);
        // Copied straight from the state, which must therefore hold 256 matrices back to back,
        // laid out as in FfpWorldBlock.
        m_gl->glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FfpWorldBlock), m_state->WorldMatrices());
        m_ffpWorldDirty = false;
    }
    // Done even when neither block changed, so the draw does not rely on what the two binding
    // points held before.
    m_gl->glBindBufferBase(GL_UNIFORM_BUFFER, kFfpFixedBinding, m_ffpBuffers[0]);
    m_gl->glBindBufferBase(GL_UNIFORM_BUFFER, kFfpWorldBinding, m_ffpBuffers[1]);
}
