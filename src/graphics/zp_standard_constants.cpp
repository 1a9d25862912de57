#include "graphics/zp_standard_constants.h"

#include "kernel/zp_hash.h"

#include <cstring>

namespace {

const char* const kNames[STANDARD_SHADER_CONSTANTS] = {
    "mWorld", "mWorldTranspose", "mView", "mViewTranspose", "mInvView", "mInvViewTranspose", "mProj",
    "mProjTranspose", "mWVP", "mWVPTranspose", "mViewProj", "mViewProjTranspose", "mWorldView",
    "mWorldViewTranspose", "mTemp", "mShadowTranspose", "mWorldArrayTranspose", "mTexTransform", "vTexUvTrans",
    "vGlobalAmbientColor", "vLightDirDirection0", "vLightDirAmbient0", "vLightDirColor0", "vLightDirSpecular0",
    "vLightDirDirection1", "vLightDirAmbient1", "vLightDirColor1", "vLightDirSpecular1", "vLightDirDirection2",
    "vLightDirAmbient2", "vLightDirColor2", "vLightDirSpecular2", "vLightPointPos0", "vLightPointAttenuation0",
    "vLightPointColor0", "vLightPointAmbient0", "vLightPointPos1", "vLightPointAttenuation1", "vLightPointColor1",
    "vLightPointAmbient1", "vLightPointPos2", "vLightPointAttenuation2", "vLightPointColor2", "vLightPointAmbient2",
    "vLightAttenuation0", "vLightPos0", "vLightColor0", "vLightAmbient0", "vLightDir1", "vLightColor1",
    "vLightAmbient1", "vLightDir2", "vLightColor2", "vLightAmbient2", "vLightHelper", "vLightPos", "mLightCom",
    "vMainLightDir", "vMainLightColor", "vMainLightSpecular", "vViewAt", "vCamPos", "vCamDir", "vDist", "vHelper",
    "vgColor", "vDir", "vAnim", "vWing", "vVector", "vTransparent", "vLineColor", "vSphereColor", "vTexSize",
    "vCenter", "vRadius", "vBlockData", "vTerrainData", "vHexBorderU", "vHexBorderV", "vHexBorderMask",
    "vSpriteCorners", "vSpriteAxisHor", "vSpriteAxisVer", "vSpriteMoveDirection", "vSpriteTextureRectangles",
    "vSpriteMoveTime", "vWaterReflectionProjection", "vWaterReflectionFactors", "vWaterReflectionOffset",
    "vLightMapPlanar", "vColor", "vGrayscaleFactors", "vUVScroll", "vUVScale", "vShadowColor", "vShadowMapping",
    "vShadowMappingAdd1", "vShadowMappingAdd2", "vCloudsMapU", "vCloudsMapV", "mHexAlignDiv", "mHexAlignMul",
    "vScreenToViewport", "mFixedTransform", "vCameraDir", "vCameraPos", "vPointLightPos", "vPointLightColor",
    "mCubeWPTranspose", "vOffsets",
};

StandardShaderConstant g_table[STANDARD_SHADER_CONSTANTS];

void ResetEntry(int32_t id)
{
    StandardShaderConstant& entry = g_table[id];
    entry.name = kNames[id];
    entry.intValue = 0;
    std::memset(entry.vectorValue, 0, sizeof entry.vectorValue);
    entry.matrixValue.SetIdentity();
    entry.kind = SHADER_VALUE_NONE;
    entry.manual = id == SHADER_CONSTANT_OFFSETS ? 1 : 0;
}

struct TableStart
{
    TableStart()
    {
        for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        {
            ResetEntry(id);
            g_table[id].nameHash = 0;
        }
    }
} g_tableStart;

} // namespace

ZPShaderValue ZPShaderValue::Int(int32_t value)
{
    ZPShaderValue v;
    v.intValue = value;
    v.kind = SHADER_VALUE_INT;
    return v;
}

ZPShaderValue ZPShaderValue::Vector(float x, float y, float z, float w)
{
    ZPShaderValue v;
    v.vectorValue[0] = x;
    v.vectorValue[1] = y;
    v.vectorValue[2] = z;
    v.vectorValue[3] = w;
    v.kind = SHADER_VALUE_VECTOR;
    return v;
}

ZPShaderValue ZPShaderValue::Matrix(const Matrix4& value)
{
    ZPShaderValue v;
    v.matrixValue = value;
    v.kind = SHADER_VALUE_MATRIX;
    return v;
}

StandardShaderConstant* GetStandardShaderConstant(int32_t id)
{
    return id >= 0 && id < STANDARD_SHADER_CONSTANTS ? &g_table[id] : nullptr;
}

const char* StandardShaderConstantName(int32_t id)
{
    return id >= 0 && id < STANDARD_SHADER_CONSTANTS ? kNames[id] : nullptr;
}

void StoreStandardShaderConstant(int32_t id, const ZPShaderValue& value)
{
    StandardShaderConstant* entry = GetStandardShaderConstant(id);
    if (!entry)
        return;
    entry->intValue = value.intValue;
    std::memcpy(entry->vectorValue, value.vectorValue, sizeof entry->vectorValue);
    entry->matrixValue = value.matrixValue;
    entry->kind = value.kind;
}

void HashStandardShaderConstants()
{
    for (StandardShaderConstant& entry : g_table)
        entry.nameHash = ElfHashNoCase(entry.name);
}

int32_t FindStandardShaderConstant(const char* name)
{
    if (!name)
        return -1;
    uint32_t hash = ElfHashNoCase(name);
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        if (g_table[id].nameHash == hash && std::strcmp(g_table[id].name, name) == 0)
            return id;
    return -1;
}

void ResetStandardShaderConstants()
{
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        ResetEntry(id);
}
