/*
 * Builds complete GLSL stages out of program records, compiles them and links them into programs
 * kept by key. ComposeProgramSource wraps a record's text in a prologue and an epilogue that add
 * clipping, pixel centres, fog and the alpha test, and CompileGlShader makes an object of it. When
 * texture coordinates wrap, GlProgramCache::Geometry puts a generated stage between the two, and
 * Find links the objects and looks up their uniforms. Both the generated stage and the renames of
 * the vertex outputs come from scanning the vertex text for its varyings, so both need the same
 * text.
 */
#include "platform/d3d9/gl/gl_program.h"

#include "platform/d3d9/gl/gl_ffp.h"
#include "platform/d3d9/gl/gl_objects.h"

#include <sstream>
#include <string>
#include <vector>

// Half a pixel right and down puts Direct3D 9's pixel centres on gl's. Rows
// are stored top first, so gl's rule for a centre lying exactly on an edge
// takes bottom edges where Direct3D takes top ones: a vertex on a whole row
// goes down a little less than half (1/128 pixel, above the rasteriser's
// sub-pixel step), which puts such a top edge just above its centres and a
// bottom edge just above the next row's. Vertices elsewhere move by exactly
// half, which keeps a texture drawn one to one exact under any filter.
const char kGlPixelCentres[] = R"(
uniform vec2 zp_half_pixel;
void zp_place_pixel_centres()
{
    gl_Position.x += zp_half_pixel.x * gl_Position.w;
    float down = zp_half_pixel.y;
    if (gl_Position.w > 0.0 && zp_half_pixel.y < 0.0)
    {
        float row = (1.0 - gl_Position.y / gl_Position.w) * -0.5 / zp_half_pixel.y;
        if (abs(row - floor(row + 0.5)) < 1.0 / 64.0)
            down *= 63.0 / 64.0;
    }
    gl_Position.y += down * gl_Position.w;
}
)";

namespace {

// An output of a vertex stage handed to the pixel stage.
struct Varying
{
    std::string qualifier; // "ZP_SHADE " or "flat " or empty
    std::string type;
    std::string name; // v_...
};

// The varyings a vertex stage's GLSL declares at file scope.
std::vector<Varying> VaryingsOf(const std::string& glsl)
{
    // Reads the text line by line as words parted by blanks, so a declaration has to stand alone
    // on its line. "flat out vec4 v_COLOR0;" gives the qualifier "flat ", the type "vec4" and the
    // name "v_COLOR0".
    std::vector<Varying> out;
    std::istringstream lines(glsl);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;)
            tokens.push_back(word);
        size_t at = 0;
        std::string qualifier;
        // Each qualifier keeps a blank behind it, so the generator can set the string straight
        // before "in" or "out".
        while (at < tokens.size() && (tokens[at] == "ZP_SHADE" || tokens[at] == "flat" || tokens[at] == "smooth" ||
                                      tokens[at] == "noperspective"))
            qualifier += tokens[at++] + " ";
        // Exactly "out", a type and a name must remain. A line with a layout in front or an
        // initialiser behind is passed over.
        if (tokens.size() != at + 3 || tokens[at] != "out")
            continue;
        std::string name = tokens[at + 2];
        // The shortest name taken is one character after the prefix, as in "v_X;", which is 4 long
        // with its semicolon.
        if (name.size() < 4 || name.compare(0, 2, "v_") != 0 || name.back() != ';')
            continue;
        name.pop_back();
        // Brackets fail this test, so arrays are not taken for varyings.
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
            std::string::npos)
            continue;
        out.push_back({qualifier, tokens[at + 1], name});
    }
    return out;
}

std::string GeometryName(const std::string& varying)
{
    // v_TEXCOORD0 becomes zp_gs_TEXCOORD0.
    return "zp_gs_" + varying.substr(2);
}

// The program's own main was renamed by a define, so the real main can be defined here and call
// it. The order matters: clip distances are taken from the position the program gave, before the
// pixel centres and the depth bias move it. The bias is multiplied by w so that it is a constant
// offset after the division by w.
const char kVertexEpilogue[] = R"(
#undef main
out float gl_ClipDistance[6];
uniform vec4 zp_clip_planes[6];
uniform float zp_depth_bias;
void main()
{
    zp_program_main();
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = dot(gl_Position, zp_clip_planes[i]);
    zp_place_pixel_centres();
    gl_Position.z += zp_depth_bias * gl_Position.w;
}
)";

// Fog (mode 0 none, 1 the vertex side's factor, 2 exp, 3 exp2, 4 linear on
// the pixel's depth or w); the alpha test and the closing brace follow.
const char kPixelEpilogue[] = R"(
#undef main
#ifdef ZP_FOG_INPUT
in vec4 v_FOG0;
#endif
uniform int zp_fog_mode;
uniform vec4 zp_fog_params;
uniform vec4 zp_fog_rgb;
uniform int zp_alpha_func;
uniform float zp_alpha_ref;
void main()
{
    zp_program_main();
    if (zp_fog_mode != 0)
    {
        float f = 1.0;
#ifdef ZP_FOG_INPUT
        if (zp_fog_mode == 1)
            f = v_FOG0.x;
#endif
        if (zp_fog_mode >= 2)
        {
            float d = zp_fog_params.w > 0.5 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;
            f = zp_fog_mode == 4 ? (zp_fog_params.y != zp_fog_params.x
                                        ? (zp_fog_params.y - d) / (zp_fog_params.y - zp_fog_params.x) : 1.0)
              : zp_fog_mode == 2 ? exp(-zp_fog_params.z * d)
                                 : exp(-(zp_fog_params.z * d) * (zp_fog_params.z * d));
        }
        ps_color.rgb = mix(zp_fog_rgb.rgb, ps_color.rgb, clamp(f, 0.0, 1.0));
    }
)";

// Keeps a driver's log short enough for one notice line: the first three lines, joined by bars.
// "a", "b", "c" and "d" on lines of their own give "a | b | c".
std::string FirstLines(const std::string& log)
{
    std::string out;
    size_t lines = 0;
    for (char c : log)
    {
        if (c == '\n')
        {
            if (++lines == 3)
                break;
            out += " | ";
            continue;
        }
        out += c;
    }
    return out;
}

GlRegisterLocations FindRegisters(const GlApi& gl, GLuint program, const char* prefix, const ProgramRecord& record)
{
    GlRegisterLocations out;
    auto find = [&](const char* file, const ProgramRegisterRange& range) {
        // A program that uses no register of a file gets -1, the same value gl gives for a uniform
        // the linker dropped. gl ignores uploads to that location.
        if (range.count == 0)
            return GLint(-1);
        // Names the first register in use, not element 0, so the location belongs to that
        // register. With prefix "vs" and a float range starting at 4 this asks for "vs_c[4]".
        std::string name = std::string(prefix) + file + "[" + std::to_string(range.first) + "]";
        return gl.glGetUniformLocation(program, name.c_str());
    };
    out.floats = find("_c", record.floats);
    out.ints = find("_i", record.ints);
    out.bools = find("_b", record.bools);
    return out;
}

} // namespace

const char kGlAlphaTest[] = R"(    if (zp_alpha_func != 8)
    {
        float a = floor(clamp(ps_color.a, 0.0, 1.0) * 255.0 + 0.5);
        bool pass = zp_alpha_func == 2 ? a < zp_alpha_ref
                  : zp_alpha_func == 3 ? a == zp_alpha_ref
                  : zp_alpha_func == 4 ? a <= zp_alpha_ref
                  : zp_alpha_func == 5 ? a > zp_alpha_ref
                  : zp_alpha_func == 6 ? a != zp_alpha_ref
                  : zp_alpha_func == 7 ? a >= zp_alpha_ref
                  : false;
        if (!pass)
            discard;
    }
)";

std::string ComposeProgramSource(const ProgramRecord& record, bool flat, bool fogInput, bool toGeometry)
{
    // GLSL wants the version ahead of every other directive, so nothing may be put before this.
    std::string source = "#version 330 core\n";
    // An empty ZP_SHADE leaves the default smooth interpolation. The stages of one program need
    // the same choice, since their varyings have to agree.
    source += flat ? "#define ZP_SHADE flat\n" : "#define ZP_SHADE\n";
    // Without this define the pixel stage declares no fog input, and fog mode 1 then leaves the
    // factor at 1, which shows no fog.
    if (fogInput && record.stage == ProgramStage::Pixel)
        source += "#define ZP_FOG_INPUT\n";
    // Moves the vertex outputs to zp_gs_ names, which leaves the v_ names free for the geometry
    // stage to write and the pixel stage to read unchanged.
    if (toGeometry && record.stage == ProgramStage::Vertex)
        source += GeometryInputRenames(record.glsl);
    // The define must come before the record's text to catch its main. The line directive makes
    // the driver's messages count from the first line of that text instead of from the prologue.
    source += "#define main zp_program_main\n#line 1\n";
    source += record.glsl;
    if (record.stage == ProgramStage::Vertex)
        source += std::string(kGlPixelCentres) + kVertexEpilogue;
    else
        source += std::string(kPixelEpilogue) + kGlAlphaTest + "}\n";
    return source;
}

std::string GeometryInputRenames(const std::string& vertexGlsl)
{
    std::string out;
    for (const Varying& v : VaryingsOf(vertexGlsl))
        out += "#define " + v.name + " " + GeometryName(v.name) + "\n";
    return out;
}

std::string GenerateWrapGeometryGlsl(const std::string& vertexGlsl, uint32_t wrap, WrapPrimitive primitive)
{
    // Anything but Lines is built as triangles, so None is not a value to call this with.
    const bool lines = primitive == WrapPrimitive::Lines;
    const std::string n = lines ? "2" : "3";
    std::string s = lines ? "layout(lines) in;\nlayout(line_strip, max_vertices = 2) out;\n"
                          : "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n";
    // Clipping uses the distances of the last stage before the rasteriser, so this stage has to
    // declare them and hand them on.
    s += "out float gl_ClipDistance[6];\n";
    std::vector<Varying> varyings = VaryingsOf(vertexGlsl);
    for (const Varying& v : varyings)
    {
        // The input arrays take their length from the input layout, 2 or 3, and so need none here.
        s += v.qualifier + "in " + v.type + " " + GeometryName(v.name) + "[];\n";
        s += v.qualifier + "out " + v.type + " " + v.name + ";\n";
    }
    // Enabled components of a vertex further than half a turn below the
    // highest one of the primitive go round once more.
    s += "void zp_wrap(inout vec4 t[" + n + "], vec4 enabled)\n{\n    vec4 top = t[0];\n";
    s += "    for (int i = 1; i < " + n + "; ++i)\n        top = max(top, t[i]);\n";
    // With u at 0.9, 0.1 and 0.95 the highest is 0.95; the second vertex lies 0.85 below it and
    // becomes 1.1, while the others stay. A distance of exactly half is left alone.
    s += "    for (int i = 0; i < " + n + "; ++i)\n";
    s += "        t[i] += enabled * vec4(greaterThan(top - t[i], vec4(0.5)));\n}\n";
    s += "void main()\n{\n";
    // An entry that stays empty marks a varying handed on unchanged; the last loop below relies on
    // that.
    std::vector<std::string> wrapped(varyings.size());
    for (size_t k = 0; k < varyings.size(); ++k)
    {
        const Varying& v = varyings[k];
        unsigned set = 0;
        // Only vec4 varyings named v_TEXCOORD0 to v_TEXCOORD7 can wrap. The length of 11 keeps out
        // names with a second digit.
        if (v.type != "vec4" || v.name.compare(0, 10, "v_TEXCOORD") != 0 || v.name.size() != 11 || v.name[10] < '0' ||
            v.name[10] > '7')
            continue;
        set = unsigned(v.name[10] - '0');
        // Each set has four bits, the lowest for x. A wrap of 0x30 gives set 1 the flags 3, so its
        // x and y go round and its z and w do not.
        uint32_t flags = (wrap >> (4 * set)) & 0xFu;
        if (!flags)
            continue;
        wrapped[k] = "zp_t" + std::to_string(set);
        const std::string in = GeometryName(v.name);
        // Stage inputs cannot be written, so the coordinates are copied into a local array that
        // zp_wrap may change.
        s += "    vec4 " + wrapped[k] + "[" + n + "] = vec4[" + n + "](" + in + "[0], " + in + "[1]" +
             (lines ? "" : ", " + in + "[2]") + ");\n";
        s += "    zp_wrap(" + wrapped[k] + ", vec4(" + ((flags & 1) ? "1.0" : "0.0") + ", " +
             ((flags & 2) ? "1.0" : "0.0") + ", " + ((flags & 4) ? "1.0" : "0.0") + ", " +
             ((flags & 8) ? "1.0" : "0.0") + "));\n";
    }
    // The position goes through as it came, because the vertex epilogue has already applied the
    // pixel centres and the depth bias.
    s += "    for (int i = 0; i < " + n + "; ++i)\n    {\n        gl_Position = gl_in[i].gl_Position;\n";
    for (int c = 0; c < 6; ++c)
        s += "        gl_ClipDistance[" + std::to_string(c) + "] = gl_in[i].gl_ClipDistance[" + std::to_string(c) +
             "];\n";
    // Outputs are undefined after EmitVertex, so every varying is set again for each vertex inside
    // the loop.
    for (size_t k = 0; k < varyings.size(); ++k)
        s += "        " + varyings[k].name + " = " +
             (wrapped[k].empty() ? GeometryName(varyings[k].name) : wrapped[k]) + "[i];\n";
    s += "        EmitVertex();\n    }\n    EndPrimitive();\n}\n";
    return s;
}

// The caller owns the shader returned. On failure the result is 0 and log holds the driver's
// message; on success log is not touched.
GLuint CompileGlShader(const GlApi& gl, GLenum stage, const std::string& source, std::string& log)
{
    GLuint shader = gl.glCreateShader(stage);
    const char* text = source.c_str();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // One byte at least, so there is a place to write even when the driver reports no log. The
    // reported length counts the terminating zero, which is cut off again below.
    log.assign(size_t(length > 0 ? length : 1), '\0');
    gl.glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    gl.glDeleteShader(shader);
    return 0;
}

// Deletes gl objects, so their context has to be current when the cache goes. Geometry stages that
// failed to compile are held as 0 and have nothing to delete.
GlProgramCache::~GlProgramCache()
{
    for (auto& entry : m_programs)
        m_gl.glDeleteProgram(entry.second.name);
    for (auto& entry : m_geometry)
        if (entry.second)
            m_gl.glDeleteShader(entry.second);
}

// Only looks: nothing is linked here. The program stays the cache's own and is gone once Forget
// drops it.
GlLinkedProgram* GlProgramCache::Linked(const GlProgramKey& key)
{
    auto found = m_programs.find(key);
    return found != m_programs.end() ? &found->second : nullptr;
}

GLuint GlProgramCache::Geometry(const std::string& vertexGlsl, uint32_t wrap, WrapPrimitive primitive, bool flat)
{
    // The key holds the rename lines rather than the whole vertex text, so vertex programs with
    // the same list of varyings share one stage.
    GeometryKey key{GeometryInputRenames(vertexGlsl), wrap, primitive, flat};
    auto found = m_geometry.find(key);
    if (found != m_geometry.end())
        return found->second;
    std::string source = "#version 330 core\n";
    // The generated declarations repeat the vertex text's qualifiers, ZP_SHADE among them, so it
    // has to be defined here as it is in the composed stages.
    source += flat ? "#define ZP_SHADE flat\n" : "#define ZP_SHADE\n";
    source += GenerateWrapGeometryGlsl(vertexGlsl, wrap, primitive);
    ++m_geometryGenerated;
    std::string log;
    GLuint object = CompileGlShader(m_gl, GL_GEOMETRY_SHADER, source, log);
    if (!object)
        GlNotice("gl: the wrap geometry stage does not compile: %s", FirstLines(log).c_str());
    // A failure is kept as 0 too, so the same stage is not compiled, or complained about, a second
    // time.
    m_geometry.emplace(std::move(key), object);
    return object;
}

GlLinkedProgram* GlProgramCache::Find(const GlProgramKey& key, GLuint vertexObject, const ProgramRecord& vertex,
                                      GLuint pixelObject, const ProgramRecord& pixel, GLuint geometryObject)
{
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return &found->second;
    // A missing object makes no entry, so a later call with the objects at hand can still link.
    // The geometry object is required only when the key names a primitive.
    if (!vertexObject || !pixelObject || (key.primitive != WrapPrimitive::None && !geometryObject))
        return nullptr;
    GLuint program = m_gl.glCreateProgram();
    m_gl.glAttachShader(program, vertexObject);
    m_gl.glAttachShader(program, pixelObject);
    if (geometryObject)
        m_gl.glAttachShader(program, geometryObject);
    m_gl.glLinkProgram(program);
    // Detached whether or not the link worked. A linked program keeps its own code, so the shader
    // objects can be deleted or used in other programs without regard to this one.
    m_gl.glDetachShader(program, vertexObject);
    m_gl.glDetachShader(program, pixelObject);
    if (geometryObject)
        m_gl.glDetachShader(program, geometryObject);
    GLint ok = GL_FALSE;
    m_gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        GLint length = 0;
        m_gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(length > 0 ? length : 1), '\0');
        m_gl.glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
        // Going through c_str() cuts the log at its terminating zero, which the buffer still
        // holds.
        GlNotice("gl: vertex program %u and pixel program %u do not link: %s", key.vertex, key.pixel,
                 FirstLines(log.c_str()).c_str());
        m_gl.glDeleteProgram(program);
        return nullptr;
    }
    GlLinkedProgram linked;
    linked.name = program;
    // Locations exist only after a successful link, and belong to this program alone.
    linked.vertex = FindRegisters(m_gl, program, "vs", vertex);
    linked.pixel = FindRegisters(m_gl, program, "ps", pixel);
    linked.halfPixel = m_gl.glGetUniformLocation(program, "zp_half_pixel");
    linked.clipPlanes = m_gl.glGetUniformLocation(program, "zp_clip_planes");
    linked.depthBias = m_gl.glGetUniformLocation(program, "zp_depth_bias");
    linked.alphaFunc = m_gl.glGetUniformLocation(program, "zp_alpha_func");
    linked.alphaRef = m_gl.glGetUniformLocation(program, "zp_alpha_ref");
    linked.fogMode = m_gl.glGetUniformLocation(program, "zp_fog_mode");
    linked.fogParams = m_gl.glGetUniformLocation(program, "zp_fog_params");
    linked.fogColour = m_gl.glGetUniformLocation(program, "zp_fog_rgb");
    // The fixed-function state blocks sit at fixed binding points.
    GLuint block = m_gl.glGetUniformBlockIndex(program, "ZpFixed");
    // A program that does not use the block has no index for it, and is left as it is.
    if (block != GL_INVALID_INDEX)
        m_gl.glUniformBlockBinding(program, block, kFfpFixedBinding);
    block = m_gl.glGetUniformBlockIndex(program, "ZpWorld");
    if (block != GL_INVALID_INDEX)
        m_gl.glUniformBlockBinding(program, block, kFfpWorldBinding);
    // Samplers read the texture unit of their register, once for good.
    m_gl.glUseProgram(program);
    for (const ProgramSampler& sampler : pixel.samplers)
    {
        std::string name = "ps_s" + std::to_string(sampler.registerIndex);
        GLint location = m_gl.glGetUniformLocation(program, name.c_str());
        // A sampler the linker dropped has location -1 and needs no unit.
        if (location >= 0)
            m_gl.glUniform1i(location, sampler.registerIndex);
    }
    // The pointer handed out is to the cache's copy, not to the local one.
    return &m_programs.emplace(key, linked).first->second;
}

void GlProgramCache::Forget(unsigned id)
{
    for (auto it = m_programs.begin(); it != m_programs.end();)
    {
        // The id is compared with both stages, so vertex and pixel programs must share one
        // numbering. Geometry stages stay, as they are kept by text and not by id.
        if (it->first.vertex == id || it->first.pixel == id)
        {
            // The name is read from the entry, so the program is deleted before the entry is
            // erased; erase then gives the next one to look at.
            m_gl.glDeleteProgram(it->second.name);
            it = m_programs.erase(it);
        }
        else
            ++it;
    }
}
