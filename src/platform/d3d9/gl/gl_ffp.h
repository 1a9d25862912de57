#pragma once
// The fixed-function pipeline of the gl back end: GLSL 330 programs written
// from a key of the fixed-function state and kept by key.
//
// A vertex side and a pixel side are generated apart, each taking the place
// of a missing program, so either half can meet a compiled program of the
// other stage. Both sides name their varyings by semantic as the shader
// compiler does (`v_COLOR0`, `v_COLOR1`, `v_TEXCOORDn`, `v_FOG0`, whole
// vec4s); the generated vertex side writes all of them.
//
// The state that does not change the program text (matrices, lights,
// material, fog range, texture factor, stage constants, viewport) lives in
// two uniform blocks: `ZpFixed` (binding 0) and `ZpWorld` (binding 1, the 256
// world matrices).

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/gl_api.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

constexpr unsigned kFfpStages = 8;
constexpr unsigned kFfpLights = 8;
constexpr GLuint kFfpFixedBinding = 0;
constexpr GLuint kFfpWorldBinding = 1;

// Varyings a vertex stage writes, as bits.
enum FfpVarying : uint16_t
{
    kFfpVaryColor0 = 1u << 0,
    kFfpVaryColor1 = 1u << 1,
    kFfpVaryFog = 1u << 2,
    kFfpVaryTexcoord0 = 1u << 3, // TEXCOORDn is this bit shifted by n
    kFfpVaryAll = 0x7FFu,
};

// Which varyings the GLSL of a compiled vertex program writes.
uint16_t FfpVaryingsOfProgram(const std::string& glsl);

// How the fog factor reaches the pixel side.
enum class FfpFog : uint8_t
{
    None = 0,
    Vertex = 1,      // the factor in v_FOG0.x
    TableExp = 2,    // from the pixel's depth
    TableExp2 = 3,
    TableLinear = 4,
};

struct FfpVertexKey
{
    uint8_t positionT = 0;
    uint8_t normal = 0;
    uint8_t diffuse = 0;
    uint8_t specular = 0;
    uint8_t pointSize = 0;     // a PSIZE element
    uint8_t pointScale = 0;    // D3DRS_POINTSCALEENABLE
    uint8_t blendWeights = 0;  // BLENDWEIGHT components in the declaration
    uint8_t blendIndices = 0;  // 0 none, 1 UBYTE4, 2 D3DCOLOR
    uint8_t blendMatrices = 0; // matrices blended (0 = no blending, world 0 alone)
    uint8_t indexed = 0;
    uint8_t lighting = 0;
    uint8_t localViewer = 0;
    uint8_t normalize = 0;
    uint8_t specularEnable = 0;
    uint8_t sources[4] = {}; // diffuse, specular, ambient, emissive: D3DMCS_*
    uint8_t lights[kFfpLights] = {}; // D3DLIGHTTYPE of each enabled light, 0 after the last
    uint8_t fog = 0;         // D3DFOG_* computed per vertex, 0 for none
    uint8_t rangeFog = 0;
    uint8_t texcoordSizes[8] = {};           // components of TEXCOORDn, 0 when absent
    uint8_t texIndex[kFfpStages] = {};       // TEXCOORDINDEX low bits
    uint8_t texGen[kFfpStages] = {};         // TEXCOORDINDEX high word (D3DTSS_TCI_* >> 16)
    uint8_t texTransform[kFfpStages] = {};   // D3DTTFF count, 0 when off

    auto operator<=>(const FfpVertexKey&) const = default;
};

struct FfpStageKey
{
    uint8_t colorOp = D3DTOP_DISABLE;
    uint8_t colorArg[3] = {}; // ARG0, ARG1, ARG2 (D3DTA_* with modifiers)
    uint8_t alphaOp = D3DTOP_DISABLE;
    uint8_t alphaArg[3] = {};
    uint8_t resultTemp = 0;
    uint8_t texture = 0;   // 0 none, 1 2D, 2 cube, 3 volume
    uint8_t projected = 0; // divide by coordinate number `projected` (1-4), 0 for none

    auto operator<=>(const FfpStageKey&) const = default;
};

struct FfpPixelKey
{
    std::array<FfpStageKey, kFfpStages> stages{};
    uint8_t stageCount = 0;
    uint8_t specularAdd = 0;
    FfpFog fog = FfpFog::None;
    uint8_t wFog = 0;          // table fog on the eye distance (w) instead of depth
    uint16_t varyings = kFfpVaryAll;

    auto operator<=>(const FfpPixelKey&) const = default;
};

// The uniform block ZpFixed, std140: every member a whole number of vec4s.
struct FfpFixedBlock
{
    float view[16];
    float projection[16];
    float texture[kFfpStages][16];
    float viewport[4];       // x, y, width, height
    float depthRange[4];     // min z, max z
    float material[5][4];    // diffuse, ambient, specular, emissive, (power)
    float ambient[4];
    // Per light, in view space: diffuse, specular, ambient, position + range,
    // direction + falloff, attenuation 0-2, (cos half theta, cos half phi).
    float lights[kFfpLights][7][4];
    float fog[4];            // start, end, density
    float fogColor[4];
    float textureFactor[4];
    float stageConstants[kFfpStages][4];
    float point[4];          // size, min, max
    float pointScale[4];     // A, B, C
};
static_assert(sizeof(FfpFixedBlock) % 16 == 0, "std140 block of whole vec4s");

struct FfpWorldBlock
{
    float world[256][16];
};

// The program texts of a key.
std::string GenerateFfpVertexGlsl(const FfpVertexKey& key);
std::string GenerateFfpPixelGlsl(const FfpPixelKey& key);

// A generated stage: its record (text, inputs, samplers) and shader objects
// for both shadings, as a compiled program has.
class GlFfpStage
{
public:
    GlFfpStage(const GlApi& gl, unsigned id, ProgramRecord record) : m_gl(gl), m_id(id), m_record(std::move(record)) {}
    ~GlFfpStage();
    GlFfpStage(const GlFfpStage&) = delete;
    GlFfpStage& operator=(const GlFfpStage&) = delete;

    unsigned Id() const { return m_id; }
    const ProgramRecord& Record() const { return m_record; }
    // A vertex side toGeometry writes its varyings under the names the wrap
    // geometry stage reads.
    GLuint Object(bool flat, bool toGeometry = false);
    // Forgets the shader objects without GL calls: their context is gone.
    void Abandon() { m_objects[0] = m_objects[1] = m_objects[2] = m_objects[3] = 0; }

private:
    const GlApi& m_gl;
    unsigned m_id;
    ProgramRecord m_record;
    GLuint m_objects[4] = {0, 0, 0, 0};
    bool m_failed[4] = {false, false, false, false}; // tried once and refused: not tried again
};

// Generated stages by key. Ids of generated stages have the top bit set, so
// they never meet the ids of compiled programs in the linked-program cache.
class GlFfpCache
{
public:
    explicit GlFfpCache(const GlApi& gl) : m_gl(gl) {}
    GlFfpStage& Vertex(const FfpVertexKey& key);
    GlFfpStage& Pixel(const FfpPixelKey& key);
    // How many program texts were written so far (each key once).
    size_t Generated() const { return m_generated; }
    void Abandon();

private:
    const GlApi& m_gl;
    std::map<FfpVertexKey, std::unique_ptr<GlFfpStage>> m_vertex;
    std::map<FfpPixelKey, std::unique_ptr<GlFfpStage>> m_pixel;
    unsigned m_nextId = 0x80000000u;
    size_t m_generated = 0;
};
