#pragma once
// GLSL of the compiled programs with the back end's additions, and the linked
// programs cached by (vertex program, pixel program, fixed-function key,
// shading).
//
// Every vertex program ends with the back end's epilogue: the user clip
// planes (clip space), Direct3D 9's pixel centres (a shift of half a pixel)
// and the constant depth bias, which Direct3D 9 gives in depth units. Every
// pixel program ends with the fog and the alpha test of the render states.

#include "platform/d3d9/gl/gl_api.h"
#include "platform/d3d9/gl/gl_program_record.h"

#include <cstdint>
#include <map>
#include <string>

// The GLSL a record becomes for one shading variant (flat colours or not);
// a pixel program with fogInput reads the vertex side's fog factor.
std::string ComposeProgramSource(const ProgramRecord& record, bool flat, bool fogInput = false);

// Compiles one stage; 0 with the compiler's log when it fails.
GLuint CompileGlShader(const GlApi& gl, GLenum stage, const std::string& source, std::string& log);

struct GlProgramKey
{
    unsigned vertex = 0;
    unsigned pixel = 0;
    uint32_t fixedFunction = 0; // 1: the pixel program reads the vertex side's fog factor
    bool flat = false;

    bool operator<(const GlProgramKey& other) const
    {
        if (vertex != other.vertex)
            return vertex < other.vertex;
        if (pixel != other.pixel)
            return pixel < other.pixel;
        if (fixedFunction != other.fixedFunction)
            return fixedFunction < other.fixedFunction;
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
    // The linked program of two compiled stages, linked on first use; null
    // when they do not link (the log line goes to the notice).
    GlLinkedProgram* Find(const GlProgramKey& key, GLuint vertexObject, const ProgramRecord& vertex,
                          GLuint pixelObject, const ProgramRecord& pixel);
    // Drops every program made with the program of that id.
    void Forget(unsigned id);
    // Forgets every program without GL calls: their context is gone.
    void Abandon() { m_programs.clear(); }
    size_t Size() const { return m_programs.size(); }

private:
    const GlApi& m_gl;
    std::map<GlProgramKey, GlLinkedProgram> m_programs;
};
