#pragma once
// The process-wide table of standard shader constants: 111 entries whose
// index is the constant's id. Shader sources name them ("mWorld",
// "vScreenToViewport", ...); a program records the ids its source uses and
// the values reach the device each time the program is bound. The table holds
// values only, so it outlives devices.

#include "kernel/math/zp_matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t STANDARD_SHADER_CONSTANTS = 111;

// Ids the engine itself fills.
constexpr int32_t SHADER_CONSTANT_WORLD_ARRAY_TRANSPOSE = 16;
constexpr int32_t SHADER_CONSTANT_TEX_TRANSFORM = 17;
constexpr int32_t SHADER_CONSTANT_TERRAIN_DATA = 77;
constexpr int32_t SHADER_CONSTANT_SPRITE_CORNERS = 81;
constexpr int32_t SHADER_CONSTANT_SPRITE_MOVE_DIRECTION = 84;
constexpr int32_t SHADER_CONSTANT_SPRITE_TEXTURE_RECTANGLES = 85;
constexpr int32_t SHADER_CONSTANT_GRAYSCALE_FACTORS = 92;
constexpr int32_t SHADER_CONSTANT_SCREEN_TO_VIEWPORT = 103;
constexpr int32_t SHADER_CONSTANT_FIXED_TRANSFORM = 104;
constexpr int32_t SHADER_CONSTANT_OFFSETS = 110;

// What a value is, and so how it is uploaded.
enum ShaderValueKind : uint32_t
{
    SHADER_VALUE_NONE = 0,
    SHADER_VALUE_INT = 1,
    SHADER_VALUE_VECTOR = 2,
    SHADER_VALUE_MATRIX = 3,
};

// The value argument of ZP_GRAPHICS::SetShaderConstant: the member `kind`
// selects is the one used.
struct ZPShaderValue
{
    int32_t intValue = 0;
    float vectorValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Matrix4 matrixValue;
    uint32_t kind = SHADER_VALUE_NONE;

    static ZPShaderValue Int(int32_t value);
    static ZPShaderValue Vector(float x, float y, float z, float w);
    static ZPShaderValue Matrix(const Matrix4& value);
};

struct StandardShaderConstant
{
    const char* name;
    int32_t intValue;
    float vectorValue[4];
    Matrix4 matrixValue;
    uint32_t kind;
    // Set: not uploaded when a program is bound; the caller uploads it.
    uint8_t manual;
    uint32_t nameHash;
};

// The entry of an id, null outside 0..110.
StandardShaderConstant* GetStandardShaderConstant(int32_t id);
// The name of an id as shader sources write it, null outside 0..110.
const char* StandardShaderConstantName(int32_t id);
// Stores value and kind; ids outside 0..110 are ignored.
void StoreStandardShaderConstant(int32_t id, const ZPShaderValue& value);
// Computes every entry's name hash (ElfHashNoCase); done when the shader
// library is prepared for a device, before any program exists.
void ComputeConstantHashes();
// The id of a name: hash first, then the exact (case-sensitive) name; -1 for
// a null or unknown name. Needs the hashes.
int32_t FindStandardShaderConstant(const char* name);
// The ids of the standard constants a source names, in first-use order
// without duplicates. Words are runs of bytes 33 to 127 other than ':', ';',
// '=' and '['; "mWorldArrayTranspose" is never listed (its users upload it
// themselves), and a word still open at the end of the text, or longer than
// 1023 bytes, names nothing. Needs the hashes.
std::vector<int32_t> ScanConstantNames(const void* text, size_t size);
// Every name in id order, each followed by one zero byte: the text the
// shader cache keeps to notice a changed list.
std::vector<uint8_t> DumpConstantNames();
// Puts every entry back to its start-up state (values zero, matrices
// identity, kind 0, but mWorldArrayTranspose and mTexTransform kind 3 and
// manual, and the sprite corners, move direction, texture rectangles and
// vOffsets manual); hashes are kept.
void ResetStandardShaderConstants();
