// The spell line's drawing: the plain pass, the two blended draws, the
// distortion pass of the difract post effect and the editor's spiral pass.
#include "objects/effects/zp_go_line2.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_postprocess.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_globals.h"
#include "shaders/zp_postfx.h"

namespace {

// The difract post effect's copy of the scene, when the effect runs.
GENERAL_TEXTURE* DifractSceneCopy()
{
    // The search ends with null when there is no manager or no effect with id 8, and DrawLine then
    // binds that null to stage 1 as it is.
    if (!PostProcessManagerInstance)
        return nullptr;
    for (ZPPostEffect* effect : PostProcessManagerInstance->effects)
        if (effect && effect->GetId() == 8)
            return static_cast<ZPPostFxDifract*>(effect)->sceneCopy;
    return nullptr;
}

void SetNamedConstant(const char* name, const ZPShaderValue& value)
{
    // A name the lookup does not know gives a negative id, and the value is then dropped without a
    // message.
    const int32_t id = FindStandardShaderConstant(name);
    if (id >= 0)
        g_graphics->SetShaderConstant(id, value);
}

} // namespace

void ZPGoLine2::SetDrawConstants()
{
    // DrawLine sets an identity world matrix, so view times projection stands for the whole
    // transform here.
    Matrix4 viewProjection = MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix());
    MatrixTranspose(viewProjection);
    SetNamedConstant("mWVPTranspose", ZPShaderValue::Matrix(viewProjection));
    // The first two values bound the visible stretch in seconds: a playTime of 2.0 with a
    // lengthInSeconds of 1.5 sends 2.0 and 3.5.
    SetNamedConstant("vHelper", ZPShaderValue::Vector(playTime, playTime + lengthInSeconds, tilesPerLength, age));
}

void ZPGoLine2::DrawWithTechnique(const char* name, int32_t* cachedId)
{
    // Without a cache the id passed is -1; with one, the id EndTechnique returns is kept for the
    // next draw.
    const int32_t id = g_graphics->BeginTechnique(name, cachedId ? *cachedId : -1);
    g_graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangleCount);
    const int32_t ended = g_graphics->EndTechnique(name, id);
    if (cachedId)
        *cachedId = ended;
    g_drawCounters[0] += triangleCount;
    g_drawCounters[1] += 1;
}

void ZPGoLine2::DrawBase()
{
    if (!blendRender)
        DrawWithTechnique(techniqueName.GetText(), nullptr);
    else
    {
        // Both techniques draw the whole buffer, so a blended line adds twice its triangles and
        // two calls to the draw counters.
        DrawWithTechnique("spel_line_ab1", &techniqueIds[0]);
        DrawWithTechnique("spel_line_ab2", &techniqueIds[1]);
    }
}

void ZPGoLine2::BindNormalShader()
{
    g_graphics->SetVertexShader(normalVertexShader);
    OnNormalShaderBound();
}

void ZPGoLine2::Render()
{
    if (paused || !g_graphics)
        return;
    DrawLine();
}

void ZPGoLine2::DrawLine()
{
    const uint32_t pass = PostEffectPassMask;
    const bool postProcess = geometry && *geometry->PostProcessFlag() != 0;
    // With post-processing on, only the pass masks 1 and 8 draw: a mask of 2 returns here, yet
    // goes on when the flag is off. Mask 8 needs distort in either case.
    if ((postProcess && pass != 1 && pass != 8) || (pass == 8 && !distort))
        return;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!triangleCount || !vertexBuffer || !device || !declaration.GetDeclaration())
        return;
    if (texture)
        g_graphics->SetTexture(texture, 0);
    g_graphics->SetWorldMatrix(IdentityMatrixStatic());
    SetDrawConstants();
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(LineVertex));
    device->SetIndices(nullptr);
    declaration.Apply();
    bool drawSpiral = spiralPass;
    if (pass == 8)
    {
        g_graphics->SetVertexShader(distortVertexShader);
        g_graphics->SetPixelShader(distortPixelShader);
        g_graphics->SetTexture(DifractSceneCopy(), 1);
        // Stage 0 is lent to the distortion texture for this one draw; the line's own texture is
        // bound again below, before DrawBase needs it.
        if (distortionTexture)
            g_graphics->SetTexture(distortionTexture, 0);
        DrawWithTechnique("spel_line_dif", nullptr);
        g_graphics->SetTexture(nullptr, 1);
        if (distortionTexture && texture)
            g_graphics->SetTexture(texture, 0);
        // The distortion draw left its own shaders bound, so the normal one is bound again, which
        // also runs the derived class's hook for its registers.
        BindNormalShader();
        g_graphics->SetPixelShader(nullptr);
        if (baseRender)
            DrawBase();
        else
            drawSpiral = false;
    }
    else
    {
        // In a glow pass, flag bit 5 forces the single plain technique, even if blendRender is set
        // or baseRender is off.
        const bool glowCapture = geometry && geometry->IsGlowPass() && (dwflags & (1u << 5));
        if (distortMe || glowCapture)
        {
            BindNormalShader();
            DrawWithTechnique(techniqueName.GetText(), nullptr);
        }
        else if (distort && postProcess)
        {
            // The distortion pass draws this line.
        }
        else if (!baseRender)
            drawSpiral = false;
        else
        {
            BindNormalShader();
            DrawBase();
        }
    }
    // Drawn after the ribbon in the same call; the branches above that skip the base because
    // baseRender is off have cleared drawSpiral.
    if (drawSpiral)
    {
        BindNormalShader();
        g_graphics->SetTexture(nullptr, 0);
        DrawWithTechnique("spel_spiral2", &techniqueIds[2]);
    }
    // Later draws must not inherit the line's vertex shader.
    g_graphics->SetVertexShader(nullptr);
}
