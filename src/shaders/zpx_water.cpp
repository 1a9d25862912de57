// The water material.

#include "shaders/zpx_water.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "Headers/zp_water_params.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_global_variables.h"

#include <cmath>

// Layer 0 scrolls along u (direction 0 degrees) and layer 1 along v (90 degrees), so with these
// defaults the two layers cross each other. Freq and Amp shape a sideways wobble on top of the
// scroll.
float WaterScrollSpeed0 = 0.2f;
float WaterScrollDir0 = 0.0f;
float WaterScaleX0 = 0.017f;
float WaterScaleY0 = 0.017f;
float WaterFreq0 = 1.0f;
float WaterAmp0 = 0.1f;
float WaterScrollSpeed1 = 0.2f;
float WaterScrollDir1 = 90.0f;
float WaterScaleX1 = 0.017f;
float WaterScaleY1 = 0.017f;
float WaterFreq1 = 1.0f;
float WaterAmp1 = 0.1f;
// Applied to the clock wherever worldMap is false: after 10 seconds of material time the arena's
// water has moved as far as the world map's has after 2.
float WaterArenaSpeedScale = 0.2f;
ZP_SETTING(WaterScrollSpeed0);
ZP_SETTING(WaterScrollDir0);
ZP_SETTING(WaterScaleX0);
ZP_SETTING(WaterScaleY0);
ZP_SETTING(WaterFreq0);
ZP_SETTING(WaterAmp0);
ZP_SETTING(WaterScrollSpeed1);
ZP_SETTING(WaterScrollDir1);
ZP_SETTING(WaterScaleX1);
ZP_SETTING(WaterScaleY1);
ZP_SETTING(WaterFreq1);
ZP_SETTING(WaterAmp1);
ZP_SETTING(WaterArenaSpeedScale);

namespace {

// ParamsOf returns a reference to this object, so it has to live as long as the program does.
const WaterParams s_defaultParams;

// The matrix is taken by value because MatrixTranspose works in place: the caller's matrix stays
// as it was and can be used again, as Begin does with viewProjection.
void SetMatrixTransposed(const char* name, Matrix4 matrix)
{
    MatrixTranspose(matrix);
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Matrix(matrix));
}

void SetWaterVector(const char* name, float x, float y, float z, float w)
{
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Vector(x, y, z, w));
}

// Takes the pointer by reference so that the member itself becomes null and a second Release does
// nothing. Once the graphics service is gone the pointer is only cleared, without a call on the
// program.
void ReleaseWaterProgram(ShaderProgram*& program)
{
    if (program && g_graphics)
        program->Release();
    program = nullptr;
}

void ReleaseWaterTexture(GENERAL_TEXTURE*& texture)
{
    if (texture && g_graphics)
        texture->Release();
    texture = nullptr;
}

// The scroll runs along (cos a, sin a) and the wobble along the perpendicular (-sin a, cos a).
// With speed 0.2, direction 0, frequency 1, amplitude 0.1 and t = 6, u is fmod(1.2, 1) = 0.2 and v
// is 0.1 * sin(6), about -0.028.
void LayerScroll(float t, float speed, float directionDegrees, float frequency, float amplitude, float& u, float& v)
{
    const float a = directionDegrees * 0.017453292f;
    const float w = std::sin(frequency * t) * amplitude;
    // fmod drops whole texture repeats, which keeps the offset small however long the clock has
    // run. It keeps the sign, so a layer scrolling backwards gives values between -1 and 0.
    u = std::fmod(speed * std::cos(a) * t, 1.0f) - w * std::sin(a);
    v = std::fmod(speed * std::sin(a) * t, 1.0f) + w * std::cos(a);
}

} // namespace

// Layer 0 fills out[0] and out[1], layer 1 fills out[2] and out[3], the order in which Begin loads
// them into vUVScroll.
void WaterUVScroll(float time, bool worldMap, float out[4])
{
    const float t = worldMap ? time : time * WaterArenaSpeedScale;
    LayerScroll(t, WaterScrollSpeed0, WaterScrollDir0, WaterFreq0, WaterAmp0, out[0], out[1]);
    LayerScroll(t, WaterScrollSpeed1, WaterScrollDir1, WaterFreq1, WaterAmp1, out[2], out[3]);
}

void WaterReflectionTextureMatrix(uint32_t width, uint32_t height, float out[16])
{
    // Half a texel in texture units, the Direct3D 9 shift between pixel and texel centers. For a
    // width of 512, clip x = 0 with q = 1 gives u = 0.5 + 0.5 / 512. A size of zero gives no shift
    // instead of a division by zero.
    const float du = width ? 0.5f / float(width) : 0.0f;
    const float dv = height ? 0.5f / float(height) : 0.0f;
    // Row-vector order: (x, y, z, q) x M = (u q, v q, 0, q).
    const float m[16] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f,
                         0.0f, 0.0f, 0.0f, 0.0f, 0.5f + du, 0.5f + dv, 0.0f, 1.0f};
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
}

ZPXShaderWater::ZPXShaderWater()
{
    name = "xshader_water";
    description = "xshader_water";
}

ZPXShaderWater::~ZPXShaderWater()
{
    // The qualified name states that this class's own Release runs, as it would anyway inside a
    // destructor.
    ZPXShaderWater::Release();
}

const WaterParams& ZPXShaderWater::ParamsOf(GeometryNodeRecord* drawRecord)
{
    return drawRecord && drawRecord->water ? *drawRecord->water : s_defaultParams;
}

bool ZPXShaderWater::Init()
{
    // Without graphics this still reports success and leaves all pointers null; Render later turns
    // away because the vertex programs are missing.
    if (!g_graphics)
        return true;
    waterTexture = g_graphics->LoadTexture("Resources\\Hexagons\\Models\\Water\\water2_diffuse.t", nullptr, false,
                                           false);
    arenaWaterTexture = g_graphics->LoadTexture("resources\\arena_water.t", nullptr, false, false);
    // Both vertex programs come from one source file. The second is built with
    // WORLD_TRANSFORMATION and goes with records whose worldTransform is set.
    vertexPlain = g_graphics->LoadVertexShader("system\\shaders\\HexmapWater.fx", nullptr);
    vertexWorld = g_graphics->LoadVertexShader("system\\shaders\\HexmapWater.fx", "WORLD_TRANSFORMATION");
    pixelPlain = g_graphics->LoadPixelShader("system\\shaders\\HexmapWaterPS.fx", nullptr);
    pixelReflection = g_graphics->LoadPixelShader("system\\shaders\\HexmapWaterPS.fx", "REFLECTION");
    pixelBlend = g_graphics->LoadPixelShader("system\\shaders\\HexmapWaterPS.fx", "REFLECTION, BLEND");
    pixelRealReflection = g_graphics->LoadPixelShader("system\\shaders\\HexmapWaterPS.fx", "REFLECTION, REAL_REFLECTION");
    technique = g_graphics->FindTechnique("hexwater");
    return true;
}

void ZPXShaderWater::Release()
{
    ReleaseWaterTexture(waterTexture);
    ReleaseWaterTexture(arenaWaterTexture);
    for (ShaderProgram** program :
         {&vertexPlain, &vertexWorld, &pixelPlain, &pixelReflection, &pixelBlend, &pixelRealReflection})
        ReleaseWaterProgram(*program);
    // Back to the value of a material that was never initialized, so an index found earlier is not
    // used after the release.
    technique = -1;
}

// Advances the one clock from which the world map's and the arena's scroll are both derived; the
// arena's scaling is applied when it is read.
void ZPXShaderWater::Process()
{
    if (g_kernel)
        time += g_kernel->GetTimeStep();
}

// Loads constants, textures and programs and opens the technique, which End must close after the
// caller's draw. Both return early without graphics, so the pair stays balanced.
void ZPXShaderWater::Begin(GeometryNodeRecord* drawRecord, bool worldMap)
{
    if (!g_graphics)
        return;
    const WaterParams& p = ParamsOf(drawRecord);
    // The world matrix is left out of this product. It goes to the shader separately, and only for
    // records with worldTransform, which line up with the choice of vertexWorld further down.
    const Matrix4 viewProjection = MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix());
    SetMatrixTransposed("mWVPTranspose", viewProjection);
    if (p.worldTransform)
        SetMatrixTransposed("mWorldTranspose", g_graphics->GetWorldMatrix());
    // extentX and extentZ are divisors here, and scale is one below, so a record's parameters must
    // not hold zero in them.
    SetWaterVector("vTerrainData", 1.0f / p.extentX, 1.0f / p.extentZ, 0.0f, 0.0f);
    // The same scaled time that WaterUVScroll works out for itself, needed here for vHelper.
    const float t = worldMap ? time : time * WaterArenaSpeedScale;
    float scroll[4];
    WaterUVScroll(time, worldMap, scroll);
    SetWaterVector("vUVScroll", scroll[0], scroll[1], scroll[2], scroll[3]);
    SetWaterVector("vUVScale", WaterScaleX0 / p.scale, WaterScaleY0 / p.scale, WaterScaleX1 / p.scale,
              WaterScaleY1 / p.scale);
    ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr;
    if (light)
    {
        // The direction is negated, so the shader receives the vector pointing back toward the
        // light.
        const Vector3 d = light->GetDirection() * -1.0f;
        SetWaterVector("vMainLightDir", d.x, d.y, d.z, 0.0f);
        SetWaterVector("vMainLightColor", light->light.Specular.r, light->light.Specular.g, light->light.Specular.b,
                       0.0f);
    }
    else
    {
        // Without a main light the color is black, so the direction only needs to be some valid
        // vector.
        SetWaterVector("vMainLightDir", 0.0f, 0.0f, 1.0f, 1.0f);
        SetWaterVector("vMainLightColor", 0.0f, 0.0f, 0.0f, 0.0f);
    }
    Vector3 eye, target, up;
    g_graphics->GetCameraPosition(&eye, &target, &up);
    SetWaterVector("vCameraPos", eye.x, eye.y, eye.z, 1.0f);
    if (waterTexture)
        g_graphics->SetTexture(waterTexture, 0);
    if (arenaWaterTexture)
        g_graphics->SetTexture(arenaWaterTexture, 1);
    // Slot 2 is bound in either case, so the texture of an earlier draw cannot stay in it.
    g_graphics->SetTexture(p.texture ? p.texture : g_graphics->GetDefaultTexture(), 2);

    // Starts from the plain program; the branches below replace it when there is something to
    // reflect. A real reflection wins over the environment maps.
    chosenPixel = pixelPlain;
    chosenBlend = 0.0f;
    if (g_geometry && g_geometry->GetReflectionTexture())
    {
        GENERAL_TEXTURE* reflection = g_geometry->reflectionTexture;
        g_graphics->SetTexture(reflection, 5);
        float texture[16];
        WaterReflectionTextureMatrix(reflection ? reflection->GetWidth() : 0, reflection ? reflection->GetHeight() : 0,
                                     texture);
        Matrix4 t4;
        for (int i = 0; i < 16; ++i)
            t4.m[i] = texture[i];
        // In row-vector order this takes a position through clip space straight to the
        // reflection's projective texture coordinates.
        SetMatrixTransposed("vWaterReflectionProjection", MatrixMultiply(viewProjection, t4));
        const float level = g_geometry->GetReflectionHeight();
        // eye.y - level is the camera's height above the reflecting plane.
        SetWaterVector("vWaterReflectionFactors", eye.y - level, 0.0f, eye.y - level, 0.0f);
        SetWaterVector("vWaterReflectionOffset", eye.x, level, eye.z, 1.0f);
        chosenPixel = pixelRealReflection;
    }
    else
    {
        GENERAL_TEXTURE* first = nullptr;
        GENERAL_TEXTURE* second = nullptr;
        const float blend = g_graphics->GetEnvironmentBlend(&first, &second);
        if (first)
        {
            g_graphics->SetTexture(first, 3);
            // Blending needs two different maps. With one map, or the same map twice, the cheaper
            // single-map program gives the result and chosenBlend stays 0.
            if (second && second != first)
            {
                g_graphics->SetTexture(second, 4);
                chosenPixel = pixelBlend;
                chosenBlend = blend;
            }
            else
                chosenPixel = pixelReflection;
        }
    }
    SetWaterVector("vHelper", 0.5f * t, chosenBlend, 1.0f / p.scale, 0.0f);
    g_graphics->SetVertexShader(p.worldTransform ? vertexWorld : vertexPlain);
    g_graphics->SetPixelShader(chosenPixel);
    g_graphics->BeginTechnique("hexwater", technique);
}

void ZPXShaderWater::End()
{
    if (!g_graphics)
        return;
    g_graphics->EndTechnique("hexwater", technique);
    // Unbinds both programs so that later draws do not inherit the water's shaders.
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
}

void ZPXShaderWater::Render(ZPMeshPart* meshPart, GeometryNodeRecord* drawRecord)
{
    if (!g_graphics || !meshPart || !vertexPlain || !vertexWorld)
        return;
    // The surface is not part of its own reflection: drawn there it would
    // sample the target being drawn and cover the mirrored scene.
    if (g_geometry && g_geometry->IsRenderingReflection())
        return;
    // Both counts are filled through reference parameters by the two calls below and then bound
    // the draw.
    uint32_t vertices = 0, primitives = 0;
    IDirect3DVertexBuffer9* vertexBuffer = meshPart->GetVertexBuffer(vertices);
    IDirect3DIndexBuffer9* indexBuffer = meshPart->GetIndexBuffer(primitives);
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!device || !vertexBuffer || !indexBuffer)
        return;
    // Passing false selects the arena's slower time. Everything that can refuse the draw has been
    // tested by now, so each Begin here reaches its End.
    Begin(drawRecord, false);
    device->SetVertexDeclaration(meshPart->GetVertexDeclaration());
    device->SetStreamSource(0, vertexBuffer, 0, meshPart->GetVertexStride());
    device->SetIndices(indexBuffer);
    g_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, primitives);
    End();
}
