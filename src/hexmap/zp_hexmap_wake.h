#pragma once
// Water wakes: sailing units feed their positions into a source of the map's
// wake, which lays short-lived foam points along the way; each point is drawn
// as a quad on the water, turned along the direction of travel, and fades out
// over its lifetime.

#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_vector.h"

#include <cstdint>
#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;
class WaterTrace;

constexpr float WATER_TRACE_LIFETIME = 4.0f;
constexpr float WATER_TRACE_MIN_SPACING = 0.5f;
constexpr float WATER_TRACE_MAX_SPACING = 0.8f;
constexpr float WATER_TRACE_TURN_DEGREES = 20.0f;
constexpr float WATER_TRACE_HALF_LENGTH = 2.0f;
constexpr float WATER_TRACE_HALF_WIDTH = 3.0f;
// The most points one position adds: a source moved further than this many
// spacings at once jumped rather than sailed, and starts over where it landed.
constexpr uint32_t WATER_TRACE_MAX_POINTS_PER_FEED = 256;
// Quads of one draw, so that their 16-bit indexes stay below 65536.
constexpr uint32_t WATER_TRACE_QUADS_PER_DRAW = 16384;

// One mover's feed into the wake. Reference counted: the wake holds one
// reference, the mover another; the last release deletes it.
class WaterTraceSource
{
public:
    explicit WaterTraceSource(WaterTrace* owner) : owner(owner) {}
    WaterTraceSource(const WaterTraceSource&) = delete;
    WaterTraceSource& operator=(const WaterTraceSource&) = delete;

    void AddRef() { ++m_references; }
    // Deletes the source when this was the last reference.
    void Release();
    int32_t GetReferences() const { return m_references; }

    uint8_t reset = 1;
    uint8_t started = 0;
    float nextSpacing = 0.0f;
    double lastTime = 0.0;
    Vector3 lastPosition;
    Vector3 lastDirection;
    // Cleared when the wake goes before the mover lets its source go.
    WaterTrace* owner = nullptr;

private:
    ~WaterTraceSource() = default;
    int32_t m_references = 1;
};

struct WaterTracePoint
{
    float x = 0.0f;
    float z = 0.0f;
    float dx = 0.0f;
    float dz = 0.0f;
    float age = 0.0f;
    uint8_t alpha = 128;
    uint8_t spare[3] = {};
};

// TEXCOORD0 (x, z), COLOR0 (green and red: the quad corner, alpha: the
// point's opacity), TEXCOORD1 (the point's age over its lifetime).
struct WaterTraceVertex
{
    float x;
    float z;
    uint32_t colour;
    float age;
};
static_assert(sizeof(WaterTraceVertex) == 16, "the wake vertex is 16 bytes");

class WaterTrace
{
public:
    WaterTrace() = default;
    ~WaterTrace();
    WaterTrace(const WaterTrace&) = delete;
    WaterTrace& operator=(const WaterTrace&) = delete;

    // A new source; the caller owns the reference returned, the wake keeps
    // one more of its own.
    WaterTraceSource* CreateSource();
    // The mover's current position.
    void AddTrace(const Vector3& position, WaterTraceSource* source);
    // Ages the points by dt and lets go of the sources only the wake holds.
    void Update(float dt);
    void Render(GENERAL_TEXTURE* fogTexture);
    void OnDeviceLost();
    void OnDeviceRestored() {}

    // The map's grid metrics and the height the quads lie at.
    void SetGeometry(uint32_t width, uint32_t height, uint32_t cellCount, float size, float columnStep,
                     float rowStep, float halfRowStep);
    void SetHeight(float height) { m_height = height; }
    float GetHeight() const { return m_height; }
    double GetTime() const { return m_time; }
    const std::vector<WaterTracePoint>& GetPoints() const { return m_points; }
    uint32_t GetSourceCount() const { return uint32_t(m_sources.size()); }
    // The quads of the points [first, first + count), as they are drawn.
    void BuildQuads(uint32_t first, uint32_t count, std::vector<WaterTraceVertex>& vertices,
                    std::vector<uint16_t>& indexes) const;
    // (1 / map width in world units, 1 / map depth, 0, 0); 0 for a side of
    // one cell or less.
    void GetTerrainData(float out[4]) const;

private:
    void AddPoint(const WaterTraceSource& source);
    bool CreateDeviceObjects();
    void ReleaseDeviceObjects();

    uint32_t m_columns = 1;
    uint32_t m_rows = 1;
    uint32_t m_cellCount = 1;
    float m_size = 0.0f;
    float m_columnStep = 0.0f;
    float m_rowStep = 0.0f;
    float m_halfRowStep = 0.0f;
    float m_height = 0.0f;
    double m_time = 0.0;
    std::vector<WaterTraceSource*> m_sources;
    std::vector<WaterTracePoint> m_points;

    ZPVertexDecl m_declaration;
    ShaderProgram* m_vertexShader = nullptr;
    ShaderProgram* m_pixelShader = nullptr;
    GENERAL_TEXTURE* m_foam = nullptr;
    int32_t m_technique = -1;
    bool m_deviceObjectsTried = false;
    std::vector<WaterTraceVertex> m_vertices;
    std::vector<uint16_t> m_indexes;
};
