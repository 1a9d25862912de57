#pragma once
// ZPXShaderWater, the material "xshader_water": two scrolling, wobbling UV
// layers over a diffuse texture, lit by the scene's main light, with the
// geometry service's real reflection or the environment maps. The hex map
// brackets its own water geometry with Begin and End; as the material of a
// mesh part, Render draws the part with the arena's slower time.

#include "Headers/zpx_shaderclass.h"

#include <cstdint>

class GENERAL_TEXTURE;
class ShaderProgram;
struct WaterParams;

// The water settings.
extern float WaterScrollSpeed0, WaterScrollDir0, WaterScaleX0, WaterScaleY0, WaterFreq0, WaterAmp0;
extern float WaterScrollSpeed1, WaterScrollDir1, WaterScaleX1, WaterScaleY1, WaterFreq1, WaterAmp1;
extern float WaterArenaSpeedScale;

// vUVScroll at the material's time: the arena's time runs WaterArenaSpeedScale
// times as fast as the world map's.
void WaterUVScroll(float time, bool worldMap, float out[4]);

// The projective texture matrix of a reflection texture of that size with
// its half-texel offset: clip (x, y, z, q) to (u q, v q, 0, q).
void WaterReflectionTextureMatrix(uint32_t width, uint32_t height, float out[16]);

class ZPXShaderWater : public ZPXShaderClass
{
public:
    ZPXShaderWater();
    ~ZPXShaderWater() override;
    bool Init() override;
    void Release() override;
    void Render(ZPMeshPart* meshPart, GeometryNodeRecord* drawRecord) override;
    void Begin(GeometryNodeRecord* drawRecord, bool worldMap) override;
    void End() override;
    void Process() override;
    bool IsTransparent() override { return true; }
    bool IsReflective() override { return true; }

    // The parameters of a record, or the shared defaults.
    static const WaterParams& ParamsOf(GeometryNodeRecord* drawRecord);

    GENERAL_TEXTURE* waterTexture = nullptr;
    GENERAL_TEXTURE* arenaWaterTexture = nullptr;
    ShaderProgram* vertexPlain = nullptr;
    ShaderProgram* vertexWorld = nullptr;
    ShaderProgram* pixelPlain = nullptr;
    ShaderProgram* pixelReflection = nullptr;
    ShaderProgram* pixelBlend = nullptr;
    ShaderProgram* pixelRealReflection = nullptr;
    int32_t technique = -1;
    float time = 0.0f;
    // What the last Begin chose: the pixel program and the blend of vHelper.y.
    ShaderProgram* chosenPixel = nullptr;
    float chosenBlend = 0.0f;
};
