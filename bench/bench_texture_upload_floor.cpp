// The floor of TextureUpload/<format>/engine (bench_d3d_gl.cpp): the same
// texels sent the plainest way OpenGL has. A bare surfaceless EGL context
// draws into a 16 x 16 framebuffer; each iteration fills the same 256 x 256
// bytes, hands them to glTexSubImage2D (glCompressedTexSubImage2D for DXT1),
// draws one quad that samples the texture with the engine case's pixel
// program, and waits on a fence until the draw is done.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr GLenum kUploadFloorDxt1 = 0x83F1; // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
// Both formats use this size, a multiple of DXT1's 4 texel block, so no partial blocks arise.
constexpr GLsizei kUploadFloorSide = 256;
constexpr GLsizei kUploadFloorTarget = 16;

// Every GL entry point the floor calls, fetched through EGL.
#define UPLOAD_FLOOR_GL(X)                                                         \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                  \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                  \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                            \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                          \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                  \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                          \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                    \
    X(PFNGLVIEWPORTPROC, glViewport)                                                \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                          \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                          \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                    \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                      \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                            \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                      \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)                        \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D)                  \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                          \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                        \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                        \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                      \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                        \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                      \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                        \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                          \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                        \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                            \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                      \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                            \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                              \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                  \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                  \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                            \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                            \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                            \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                            \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                      \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                          \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                  \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                            \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                              \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                                    \
    X(PFNGLDELETESYNCPROC, glDeleteSync)                                            \
    X(PFNGLGETERRORPROC, glGetError)

// The GL functions as members named like the functions themselves, so a call reads
// gl.glViewport(...). They are null until Load has run, and Load reports whether it found every
// one.
struct UploadFloorGl
{
// The list above is expanded twice, here into members and in Load into lookups, so a new entry
// point needs one new line there. X(PFNGLVIEWPORTPROC, glViewport) becomes PFNGLVIEWPORTPROC
// glViewport = nullptr; at this place.
#define UPLOAD_FLOOR_MEMBER(type, name) type name = nullptr;
    UPLOAD_FLOOR_GL(UPLOAD_FLOOR_MEMBER)
#undef UPLOAD_FLOOR_MEMBER

    bool Load()
    {
        bool all = true;
// #name turns the member's name into the string to look up. One null result makes all false for
// good, though the remaining names are still fetched.
#define UPLOAD_FLOOR_LOAD(type, name)                                            \
    name = reinterpret_cast<type>(eglGetProcAddress(#name));                      \
    all = all && name;
        UPLOAD_FLOOR_GL(UPLOAD_FLOOR_LOAD)
#undef UPLOAD_FLOOR_LOAD
        return all;
    }
};

// The engine case's programs: its vertex program places pixel coordinates on
// the 16 x 16 target; its pixel program modulates by the texture at
// gl_FragCoord / 16.
const char kUploadFloorVertex[] = R"(#version 330 core
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position.x / 8.0 - 1.0, 1.0 - a_position.y / 8.0, 0.5, 1.0); }
)";

// Pixel centres run from 0.5 to 15.5, so the coordinates run from 0.03125 to 0.96875. Neighbouring
// pixels sample 16 texels apart, and the small target still reads from across the whole 256 x 256
// texture.
const char kUploadFloorPixel[] = R"(#version 330 core
uniform sampler2D s0;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(1.0) * texture(s0, gl_FragCoord.xy / 16.0); }
)";

// A current surfaceless OpenGL 3.3 core context, released with the object.
class UploadFloorContext
{
public:
    // Each step that fails returns at once and leaves m_current false, which is what Ok() reports.
    // The destructor releases whatever had been made by then.
    UploadFloorContext()
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // The function belongs to an EGL extension, so it has to be fetched at run time and may be
        // absent.
        if (!getPlatformDisplay)
            return;
        m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr))
        {
            // Marks the display as unusable, so the destructor makes no EGL calls on one that was
            // not initialised.
            m_display = EGL_NO_DISPLAY;
            return;
        }
        // A surface type of 0 asks for no surface support. Left out, EGL would ask for window
        // support, which a configuration on a surfaceless display may lack.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        // EGL starts out bound to OpenGL ES, so desktop OpenGL must be chosen before the context
        // is created. eglChooseConfig can succeed with no match, which is why found is tested as
        // well.
        if (!eglBindAPI(EGL_OPENGL_API) || !eglChooseConfig(m_display, configAttributes, &config, 1, &found) ||
            found < 1)
            return;
        // Version 3.3 core is what the "#version 330 core" line of both programs needs.
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_context == EGL_NO_CONTEXT)
            return;
        // Current with no surface to draw to or read from; the benchmark has to bind a framebuffer
        // of its own before it draws.
        m_current = eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }
    ~UploadFloorContext()
    {
        if (m_display == EGL_NO_DISPLAY)
            return;
        // A context that is still current is not really destroyed until it is released, so it is
        // released first.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
    }
    // A copy would destroy the same context a second time.
    UploadFloorContext(const UploadFloorContext&) = delete;
    UploadFloorContext& operator=(const UploadFloorContext&) = delete;
    bool Ok() const { return m_current; }

private:
    // Also tells the destructor whether there is anything to release.
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    bool m_current = false;
};

// Returns the shader without asking whether it compiled. A failed compile makes the link fail, and
// the caller checks the link status.
GLuint UploadFloorShader(const UploadFloorGl& gl, GLenum stage, const char* text)
{
    GLuint shader = gl.glCreateShader(stage);
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// Sets up a target, program, quad and texture once, then times fill, upload, draw and wait. A
// failed setup marks the run as skipped, so the loop does not run but the deletions at the end
// still do.
void TextureUploadFloor(benchmark::State& state, bool dxt1)
{
    // Created before the function pointers are loaded and destroyed when the function returns,
    // after the GL objects have been deleted.
    UploadFloorContext context;
    UploadFloorGl gl;
    if (!context.Ok() || !gl.Load())
    {
        state.SkipWithError("no surfaceless OpenGL 3.3 core context");
        return;
    }
    // The target: a 16 x 16 colour buffer, as the engine case's back buffer.
    GLuint framebuffer = 0, colour = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGenRenderbuffers(1, &colour);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kUploadFloorTarget, kUploadFloorTarget);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // The context had no surface to take a size from, so its viewport starts out empty and must be
    // set.
    gl.glViewport(0, 0, kUploadFloorTarget, kUploadFloorTarget);

    const GLuint vertex = UploadFloorShader(gl, GL_VERTEX_SHADER, kUploadFloorVertex);
    const GLuint pixel = UploadFloorShader(gl, GL_FRAGMENT_SHADER, kUploadFloorPixel);
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, pixel);
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    gl.glUseProgram(program);
    // glUniform1i acts on the program in use, hence after glUseProgram. Unit 0 is the active unit
    // by default, and so the one the texture is bound to below.
    gl.glUniform1i(gl.glGetUniformLocation(program, "s0"), 0);

    // The quad of the engine case, in the target's pixels.
    const float quad[12] = {0, 0, 16, 0, 0, 16, 0, 16, 16, 0, 16, 16};
    // The core profile draws only with a vertex array object bound. It is bound before the
    // attribute calls because it records them.
    GLuint vertices = 0, layout = 0;
    gl.glGenVertexArrays(1, &layout);
    gl.glBindVertexArray(layout);
    gl.glGenBuffers(1, &vertices);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vertices);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // Two floats per corner with stride 0, meaning tightly packed. The call takes its data from
    // the buffer bound at this moment, so the buffer must be bound before it.
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glEnableVertexAttribArray(0);

    // DXT1 stores a 4 x 4 block in 8 bytes, half a byte per texel: 256 * 256 / 2 = 32768 bytes.
    // The uncompressed format takes 4 bytes per texel, 262144 in all.
    const size_t bytes = dxt1 ? size_t(kUploadFloorSide) * kUploadFloorSide / 2
                              : size_t(kUploadFloorSide) * kUploadFloorSide * 4;
    std::vector<uint8_t> texels(bytes);
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // The default filter wants a mip chain, and without one the texture would count as incomplete.
    // Linear filtering and a maximum level of 0 make the single level enough.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The storage is made once here; the timed loop replaces its contents without allocating the
    // texture anew.
    if (dxt1)
        gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, kUploadFloorDxt1, kUploadFloorSide, kUploadFloorSide, 0,
                                  GLsizei(bytes), texels.data());
    else
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kUploadFloorSide, kUploadFloorSide, 0, GL_BGRA,
                        GL_UNSIGNED_BYTE, texels.data());
    // Checked once for the whole setup, since glGetError keeps an error raised by an earlier call
    // until it is asked.
    if (!linked || gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        gl.glGetError() != GL_NO_ERROR)
        state.SkipWithError("the floor's program, target or texture could not be made");

    uint8_t value = 0;
    int64_t unfinished = 0;
    for (auto _ : state)
    {
        // The fill value goes up by one each time and wraps from 255 to 0, so consecutive uploads
        // carry different bytes.
        std::memset(texels.data(), value++, bytes);
        if (dxt1)
            gl.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kUploadFloorSide, kUploadFloorSide,
                                         kUploadFloorDxt1, GLsizei(bytes), texels.data());
        else
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kUploadFloorSide, kUploadFloorSide, GL_BGRA,
                               GL_UNSIGNED_BYTE, texels.data());
        // Six corners, two triangles that cover the whole 16 x 16 target. Drawing from the texture
        // makes the GPU need the new texels before the fence can signal.
        gl.glDrawArrays(GL_TRIANGLES, 0, 6);
        GLsync done = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // The flush bit sends the fence to the GPU; otherwise the wait could be for commands not
        // yet submitted. The timeout is 10 seconds in nanoseconds, and GLuint64 is needed because
        // 10,000,000,000 does not fit in 32 bits.
        const GLenum waited = gl.glClientWaitSync(done, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(10) * 1000000000u);
        // Adds 1 for a timeout or a failed wait and 0 when the fence was signalled.
        unfinished += waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED ? 0 : 1;
        gl.glDeleteSync(done);
    }
    // Reported after the loop: a single unfinished draw means the times do not cover the whole
    // work, so the result is marked as an error.
    if (unfinished)
        state.SkipWithError("a fence was not signalled");

    gl.glDeleteTextures(1, &texture);
    gl.glDeleteBuffers(1, &vertices);
    gl.glDeleteVertexArrays(1, &layout);
    gl.glDeleteProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(pixel);
    gl.glDeleteRenderbuffers(1, &colour);
    gl.glDeleteFramebuffers(1, &framebuffer);
    // Counts the level's bytes handed over per iteration, so the rate is one of upload and not of
    // pixels drawn.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

// The last argument picks the format, false for 32-bit texels and true for DXT1. The names differ
// from the engine cases' in their last part, which lets the pairs be compared.
BENCHMARK_CAPTURE(TextureUploadFloor, A8R8G8B8_256, false)->Name("TextureUpload/A8R8G8B8_256/floor");
BENCHMARK_CAPTURE(TextureUploadFloor, DXT1_256, true)->Name("TextureUpload/DXT1_256/floor");
