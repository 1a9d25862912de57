/*
 * Keeps one process-wide table of the standard shader constants, indexed by id, each entry holding
 * a name, a name hash, a current value and its kind. Callers store values by id, and scanning a
 * shader's text turns the names it uses into the ids to look up here. Name lookup depends on the
 * hashes, which start at zero and are filled by a separate call, so that call has to come before
 * any lookup or scan. Nothing here locks the table.
 */
#include "graphics/zp_standard_constants.h"

#include "kernel/zp_hash.h"

#include <algorithm>
#include <cstring>

namespace {

// The position of a name is its id, so the order must match the SHADER_CONSTANT_ ids: "mWorld" is
// 0, "mWVP" is 8. A missing name would leave a null at the end, which the hashing and the dump
// would read through.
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

// Leaves nameHash alone, so a later reset of the values does not break lookup by name.
void ResetEntry(int32_t id)
{
    StandardShaderConstant& entry = g_table[id];
    entry.name = kNames[id];
    entry.intValue = 0;
    std::memset(entry.vectorValue, 0, sizeof entry.vectorValue);
    entry.matrixValue.SetIdentity();
    // Matrices and sprite vectors their users upload themselves.
    entry.kind = id == SHADER_CONSTANT_WORLD_ARRAY_TRANSPOSE || id == SHADER_CONSTANT_TEX_TRANSFORM
                     ? SHADER_VALUE_MATRIX
                     : SHADER_VALUE_NONE;
    entry.manual = id == SHADER_CONSTANT_WORLD_ARRAY_TRANSPOSE || id == SHADER_CONSTANT_TEX_TRANSFORM ||
                           id == SHADER_CONSTANT_SPRITE_CORNERS || id == SHADER_CONSTANT_SPRITE_MOVE_DIRECTION ||
                           id == SHADER_CONSTANT_SPRITE_TEXTURE_RECTANGLES || id == SHADER_CONSTANT_OFFSETS
                       ? 1
                       : 0;
}

// Fills the table during static initialization. It stands after g_table because objects of one
// source file are constructed in the order of their definition.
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

// Like the other two makers, sets one value member and the kind that tells which one counts; the
// rest keep their defaults.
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

// The pointer leads into the shared table itself, so writes through it are seen by every user; it
// is null for an id out of range.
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
    // All three value members are overwritten whatever the kind, so storing an int also replaces
    // the entry's earlier vector and matrix. The manual flag and the name stay.
    entry->intValue = value.intValue;
    std::memcpy(entry->vectorValue, value.vectorValue, sizeof entry->vectorValue);
    entry->matrixValue = value.matrixValue;
    entry->kind = value.kind;
}

void ComputeConstantHashes()
{
    for (StandardShaderConstant& entry : g_table)
        entry.nameHash = ElfHashNoCase(entry.name);
}

// The hash only sifts out candidates; strcmp decides, so a name differing in case is not found.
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

// Splits the text at blanks, control bytes, bytes above 127 and : ; = [ only. "float4x4 mWVP;"
// yields id 8, but "mul(p,mWVP)" is a single word and matches nothing. A word is looked up when a
// separator follows it, so size should take in the closing zero byte for a last word to count.
std::vector<int32_t> ScanConstantNames(const void* text, size_t size)
{
    constexpr size_t kLongestWord = 1023;
    std::vector<int32_t> ids;
    const unsigned char* bytes = static_cast<const unsigned char*>(text);
    char word[kLongestWord + 1];
    size_t length = 0;
    bool tooLong = false;
    for (size_t i = 0; i < size; ++i)
    {
        unsigned char c = bytes[i];
        if (c >= 33 && c <= 127 && c != ':' && c != ';' && c != '=' && c != '[')
        {
            if (length < kLongestWord)
                word[length++] = char(c);
            else
                tooLong = true;
            // An overlong word is still consumed to its end, then dropped whole instead of being
            // matched by its first 1023 characters.
            continue;
        }
        if (length > 0 && !tooLong)
        {
            word[length] = 0;
            // This one name is never reported, although the table has an entry for it.
            int32_t id = std::strcmp(word, "mWorldArrayTranspose") == 0 ? -1 : FindStandardShaderConstant(word);
            if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        length = 0;
        tooLong = false;
    }
    return ids;
}

// Names in id order, each with its closing zero byte: "mWorld" takes 7 bytes.
std::vector<uint8_t> DumpConstantNames()
{
    std::vector<uint8_t> out;
    for (const char* name : kNames)
        out.insert(out.end(), name, name + std::strlen(name) + 1);
    return out;
}

void ResetStandardShaderConstants()
{
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        ResetEntry(id);
}
