#pragma once
// GLSL of the compiled programs with the back end's additions, and the linked
// programs cached by (vertex program, pixel program, fixed-function key,
// shading).
//
// Every vertex program ends with the back end's epilogue: the user clip
// planes (clip space), Direct3D 9's pixel centres (a shift of half a pixel)
// and the constant depth bias, which Direct3D 9 gives in depth units. Every
// pixel program ends with the fog and the alpha test of the render states.
//
// Cylindrical wrapping (D3DRS_WRAPn) is per primitive, so a draw with any
// wrap flag links a generated geometry stage between the two: it reads the
// vertex stage's varyings under a second name (the vertex stage is compiled
// with its outputs renamed) and writes them on, each enabled component of
// v_TEXCOORDn taken the short way round the unit cylinder.

#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/gl/gl_api.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <cstdint>
#include <map>
#include <string>

// The GLSL a record becomes for one shading variant (flat colours or not);
// a pixel program with fogInput reads the vertex side's fog factor.
// A vertex program toGeometry writes its varyings under the names the wrap
// geometry stage reads.
std::string ComposeProgramSource(const ProgramRecord& record, bool flat, bool fogInput = false,
                                 bool toGeometry = false);

// GLSL of every vertex stage: the uniform zp_half_pixel (1 / width,
// -1 / height of the viewport) and zp_place_pixel_centres(), which moves
// gl_Position from Direct3D 9's pixel centres to gl's.
extern const char kGlPixelCentres[];

// GLSL of every pixel stage's end: the alpha test on ps_color's 8-bit alpha
// by the uniforms zp_alpha_func (D3DCMP_NEVER (1) .. D3DCMP_ALWAYS (8)) and
// zp_alpha_ref, discarding the pixels that fail it.
extern const char kGlAlphaTest[];

// GeometryInputRenames and GenerateWrapGeometryGlsl: d3d9_gl_probe.h.

// Compiles one stage; 0 with the compiler's log when it fails.
GLuint CompileGlShader(const GlApi& gl, GLenum stage, const std::string& source, std::string& log);

struct GlProgramKey
{
    unsigned vertex = 0;
    unsigned pixel = 0;
    uint32_t fixedFunction = 0; // 1: the pixel program reads the vertex side's fog factor
    bool flat = false;
    uint32_t wrap = 0; // D3DRS_WRAP0-7, 4 bits each; 0 with no geometry stage
    WrapPrimitive primitive = WrapPrimitive::None;

    bool operator<(const GlProgramKey& other) const
    {
        if (vertex != other.vertex)
            return vertex < other.vertex;
        if (pixel != other.pixel)
            return pixel < other.pixel;
        if (fixedFunction != other.fixedFunction)
            return fixedFunction < other.fixedFunction;
        if (wrap != other.wrap)
            return wrap < other.wrap;
        if (primitive != other.primitive)
            return primitive < other.primitive;
        return flat < other.flat;
    }
};

// Register files of a stage, as uniform locations of their first used element.
struct GlRegisterLocations
{
    GLint floats = -1;
    GLint ints = -1;
    GLint bools = -1;
};

struct GlLinkedProgram
{
    GLuint name = 0;
    GlRegisterLocations vertex;
    GlRegisterLocations pixel;
    GLint halfPixel = -1;
    GLint clipPlanes = -1;
    GLint depthBias = -1;
    GLint alphaFunc = -1;
    GLint alphaRef = -1;
    GLint fogMode = -1;
    GLint fogParams = -1;
    GLint fogColour = -1;
    // Versions of the register files last uploaded into this program.
    uint64_t uploaded[6] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
};

class GlProgramCache
{
public:
    explicit GlProgramCache(const GlApi& gl) : m_gl(gl) {}
    ~GlProgramCache();
    // The linked program of a key, if it was linked before.
    GlLinkedProgram* Linked(const GlProgramKey& key);
    // The linked program of two compiled stages (and the geometry stage, when
    // the key wraps), linked on first use; null when they do not link (the
    // log line goes to the notice).
    GlLinkedProgram* Find(const GlProgramKey& key, GLuint vertexObject, const ProgramRecord& vertex,
                          GLuint pixelObject, const ProgramRecord& pixel, GLuint geometryObject = 0);
    // The wrap geometry stage for a vertex stage's GLSL, compiled once per
    // varying set, flags, primitive and shading; 0 when it does not compile.
    GLuint Geometry(const std::string& vertexGlsl, uint32_t wrap, WrapPrimitive primitive, bool flat);
    // How many geometry stage texts were written so far.
    size_t GeometryGenerated() const { return m_geometryGenerated; }
    // Drops every program made with the program of that id.
    void Forget(unsigned id);
    // Forgets every program without GL calls: their context is gone.
    void Abandon()
    {
        m_programs.clear();
        m_geometry.clear();
    }
    size_t Size() const { return m_programs.size(); }

private:
    struct GeometryKey
    {
        std::string renames; // the varyings, as their renaming lines
        uint32_t wrap = 0;
        WrapPrimitive primitive = WrapPrimitive::None;
        bool flat = false;
        bool operator<(const GeometryKey& other) const
        {
            if (wrap != other.wrap)
                return wrap < other.wrap;
            if (primitive != other.primitive)
                return primitive < other.primitive;
            if (flat != other.flat)
                return flat < other.flat;
            return renames < other.renames;
        }
    };

    const GlApi& m_gl;
    std::map<GlProgramKey, GlLinkedProgram> m_programs;
    std::map<GeometryKey, GLuint> m_geometry; // 0: tried and refused
    size_t m_geometryGenerated = 0;
};
