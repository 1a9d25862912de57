// The main window's side of the GL back end: its GL context through SDL, and
// the splash painter that draws bitmaps with that context. Registered with the
// window layer and the back end when this file is linked in.

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_direct3d.h"
#include "platform/d3d9/gl/gl_painted_pictures.h"
#include "platform/window/win_window.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace {

class SdlWindowContext final : public GlContext
{
public:
    explicit SdlWindowContext(SDL_Window* window) : m_window(window) {}
    ~SdlWindowContext() override { Abandon(); }

    void Abandon() override
    {
        Forget();
        if (m_context)
        {
            SDL_GL_MakeCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_context);
        }
        m_context = nullptr;
        // Its objects went with it.
        m_painterProgram = 0;
        m_keptTexture = 0;
    }

    bool Create(std::string& error)
    {
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context)
        {
            error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
            return false;
        }
        if (!MakeCurrent())
        {
            error = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
            return false;
        }
        // A window without a display (SDL's offscreen driver) draws into an
        // EGL pixel buffer, whose swap changes nothing.
        m_swapKeepsDepthStencil = CurrentEglSurfaceIsPbuffer();
        return LoadApi(Loader, error);
    }

    void SwapBuffers(bool vsync) override
    {
        int interval = vsync ? 1 : 0;
        if (interval != m_interval)
        {
            // Not every driver can change it; the frame is shown either way.
            SDL_GL_SetSwapInterval(interval);
            m_interval = interval;
        }
        SDL_GL_SwapWindow(m_window);
        CountSwap();
    }
    bool HasWindow() const override { return true; }
    bool SwapKeepsDepthStencil() const override { return m_swapKeepsDepthStencil; }
    void DrawableSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(m_window, &width, &height); }
    const char* Kind() const override { return "SDL window"; }
    // The splash painter's program, linked by its first paint and kept for
    // the later ones (it goes with the context).
    GLuint m_painterProgram = 0;
    // The last kept picture copied into the window, in a texture of its own,
    // with its paint's key and size: the same paint again (the splash around
    // the device's creation) copies it without reading or uploading it.
    GLuint m_keptTexture = 0;
    GlPaintKey m_keptKey{};
    uint32_t m_keptWidth = 0;
    uint32_t m_keptHeight = 0;

protected:
    bool Activate() override
    {
        if (!m_context)
            return false;
        // SDL skips a make-current it thinks is done; an EGL context of the
        // back end may have been current in between, so SDL forgets first.
        SDL_GL_MakeCurrent(m_window, nullptr);
        return SDL_GL_MakeCurrent(m_window, m_context) == 0;
    }

private:
    static void* Loader(const char* name) { return SDL_GL_GetProcAddress(name); }

    SDL_Window* m_window;
    SDL_GLContext m_context = nullptr;
    int m_interval = -1;
    bool m_swapKeepsDepthStencil = false;
};

std::unique_ptr<GlContext> MakeWindowContext(WinWindow* window, std::string& error)
{
    SDL_Window* sdl = GetSdlWindow(window);
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
    {
        error = "the window was not made for OpenGL";
        return nullptr;
    }
    auto context = std::make_unique<SdlWindowContext>(sdl);
    if (!context->Create(error))
        return nullptr;
    return context;
}

// The painter draws the bitmap as a textured rectangle with a program of its
// own: a stretching glBlitFramebuffer goes through the driver's built-in
// blit shaders, which Mesa's llvmpipe compiles anew on every start, while
// the code of a GLSL program comes from Mesa's shader cache. The rectangle
// repeats that blit's vertices, texture coordinates and sampling, so the
// picture is the same.
const char* const kPainterVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texcoord;
noperspective out vec2 uv;
void main()
{
    gl_Position = position;
    uv = texcoord;
}
)";

const char* const kPainterFragmentShader = R"(#version 330 core
uniform sampler2D bitmap;
noperspective in vec2 uv;
out vec4 colour;
void main()
{
    colour = textureLod(bitmap, uv, 0.0);
}
)";

GLuint CompilePainterShader(const GlApi& gl, GLenum kind, const char* text)
{
    GLuint shader = gl.glCreateShader(kind);
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkPainterProgram(const GlApi& gl)
{
    GLuint vertex = CompilePainterShader(gl, GL_VERTEX_SHADER, kPainterVertexShader);
    GLuint fragment = CompilePainterShader(gl, GL_FRAGMENT_SHADER, kPainterFragmentShader);
    GLuint program = 0;
    if (vertex && fragment)
    {
        program = gl.glCreateProgram();
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        gl.glLinkProgram(program);
        GLint ok = GL_FALSE;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE)
        {
            gl.glDeleteProgram(program);
            program = 0;
        }
    }
    if (vertex)
        gl.glDeleteShader(vertex);
    if (fragment)
        gl.glDeleteShader(fragment);
    return program;
}

// The state the painter changes, saved and put back around its drawing, so
// a device sharing the context finds everything as it left it.
const GLenum kPainterSwitches[] = {GL_BLEND,
                                   GL_COLOR_LOGIC_OP,
                                   GL_CULL_FACE,
                                   GL_DEPTH_CLAMP,
                                   GL_DEPTH_TEST,
                                   GL_FRAMEBUFFER_SRGB,
                                   GL_MULTISAMPLE,
                                   GL_POLYGON_OFFSET_FILL,
                                   GL_RASTERIZER_DISCARD,
                                   GL_SAMPLE_ALPHA_TO_COVERAGE,
                                   GL_SAMPLE_ALPHA_TO_ONE,
                                   GL_SAMPLE_COVERAGE,
                                   GL_SAMPLE_MASK,
                                   GL_SCISSOR_TEST,
                                   GL_STENCIL_TEST,
                                   GL_CLIP_DISTANCE0,
                                   GL_CLIP_DISTANCE1,
                                   GL_CLIP_DISTANCE2,
                                   GL_CLIP_DISTANCE3,
                                   GL_CLIP_DISTANCE4,
                                   GL_CLIP_DISTANCE5,
                                   GL_CLIP_DISTANCE6,
                                   GL_CLIP_DISTANCE7};
constexpr size_t kPainterSwitchCount = sizeof kPainterSwitches / sizeof kPainterSwitches[0];

struct SavedPainterState
{
    GLint readFramebuffer = 0;
    GLint drawFramebuffer = 0;
    GLint program = 0;
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint texture = 0;
    GLint sampler = 0;
    GLint unpackAlignment = 4;
    GLint unpackRowLength = 0;
    GLint viewport[4] = {};
    GLint colourMask[4] = {1, 1, 1, 1};
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLint clipOrigin = GL_LOWER_LEFT;
    GLint clipDepth = GL_NEGATIVE_ONE_TO_ONE;
    GLint provokingVertex = GL_LAST_VERTEX_CONVENTION;
    GLint switches[kPainterSwitchCount] = {};

    void Save(const GlApi& gl)
    {
        gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        gl.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        gl.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        gl.glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        gl.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
        gl.glGetIntegerv(GL_VIEWPORT, viewport);
        gl.glGetIntegerv(GL_COLOR_WRITEMASK, colourMask);
        gl.glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        gl.glGetIntegerv(GL_CLIP_ORIGIN, &clipOrigin);
        gl.glGetIntegerv(GL_CLIP_DEPTH_MODE, &clipDepth);
        gl.glGetIntegerv(GL_PROVOKING_VERTEX, &provokingVertex);
        for (size_t i = 0; i < kPainterSwitchCount; ++i)
            gl.glGetIntegerv(kPainterSwitches[i], &switches[i]);
    }

    void Restore(const GlApi& gl) const
    {
        for (size_t i = 0; i < kPainterSwitchCount; ++i)
        {
            if (switches[i])
                gl.glEnable(kPainterSwitches[i]);
        }
        gl.glClipControl(GLenum(clipOrigin), GLenum(clipDepth));
        gl.glProvokingVertex(GLenum(provokingVertex));
        gl.glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode[0]));
        gl.glColorMaski(0, GLboolean(colourMask[0]), GLboolean(colourMask[1]), GLboolean(colourMask[2]),
                        GLboolean(colourMask[3]));
        gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
        gl.glBindSampler(0, GLuint(sampler));
        gl.glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        gl.glActiveTexture(GLenum(activeTexture));
        gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        gl.glBindVertexArray(GLuint(vertexArray));
        gl.glUseProgram(GLuint(program));
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    }
};

// Draws source of the texture (width x height) stretched over destination of
// the window's framebuffer (windowWidth x windowHeight, rows counted from
// the top), as the driver's blit would: its rectangle's corners in the same
// order with the same coordinates, sampled linearly at the texture's level 0.
bool DrawPainterRectangle(const GlApi& gl, GLuint program, GLuint texture, int width, int height, int windowWidth,
                          int windowHeight, const RECT& destination, const RECT& source)
{
    auto x = [&](LONG at) { return float(at) / float(windowWidth) * 2.0f - 1.0f; };
    // The blit's y grows downward in the window; the window's own y upward.
    auto y = [&](LONG at) { return -(float(at) / float(windowHeight) * 2.0f - 1.0f); };
    auto s = [&](LONG at) { return float(at) / float(width); };
    auto t = [&](LONG at) { return float(at) / float(height); };
    const LONG corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float vertices[4][6];
    for (int i = 0; i < 4; ++i)
    {
        LONG dx = corners[i][0] ? destination.right : destination.left;
        LONG dy = corners[i][1] ? destination.bottom : destination.top;
        LONG sx = corners[i][0] ? source.right : source.left;
        LONG sy = corners[i][1] ? source.bottom : source.top;
        const float vertex[6] = {x(dx), y(dy), 0.0f, 1.0f, s(sx), t(sy)};
        std::copy(std::begin(vertex), std::end(vertex), vertices[i]);
    }

    GLuint vertexArray = 0;
    GLuint buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof vertices[0], nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0],
                             reinterpret_cast<const void*>(4 * sizeof(float)));

    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glUseProgram(program);
    gl.glUniform1i(gl.glGetUniformLocation(program, "bitmap"), 0);
    gl.glViewport(0, 0, windowWidth, windowHeight);
    gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);

    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    return true;
}

// The driver a kept picture was drawn by: its vendor, renderer and version.
std::string DriverIdentity(const GlApi& gl)
{
    std::string identity;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION})
    {
        const GLubyte* text = gl.glGetString(name);
        identity += text ? reinterpret_cast<const char*>(text) : "";
        identity += '\n';
    }
    return identity;
}

// The window's framebuffer over area (rows counted from the top), rows top
// first, as the kept picture holds it.
std::vector<uint8_t> ReadPaintedArea(const GlApi& gl, const RECT& area, int windowHeight)
{
    const GLsizei width = GLsizei(area.right - area.left);
    const GLsizei height = GLsizei(area.bottom - area.top);
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    GLint packBuffer = 0;
    GLint packAlignment = 4;
    GLint packRowLength = 0;
    gl.glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    gl.glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    gl.glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glReadPixels(GLint(area.left), GLint(windowHeight - area.bottom), width, height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    // GL's rows come bottom first.
    const size_t pitch = size_t(width) * 4;
    std::vector<uint8_t> line(pitch);
    for (GLsizei y = 0; y < height / 2; ++y)
    {
        uint8_t* a = rows.data() + size_t(y) * pitch;
        uint8_t* b = rows.data() + size_t(height - 1 - y) * pitch;
        std::copy(a, a + pitch, line.data());
        std::copy(b, b + pitch, a);
        std::copy(line.begin(), line.end(), b);
    }
    return rows;
}

// A kept picture (rows top first, width x height) in a texture of its own.
GLuint UploadKeptPicture(const GlApi& gl, const std::vector<uint8_t>& picture, GLsizei width, GLsizei height)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The window's own layout, so the driver copies without converting.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    picture.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// Copies a kept picture's texture into area of the window's framebuffer,
// pixel for pixel. The copy turns the rows over in GL's terms: drivers keep
// a window's rows top first, so for them it is a plain copy.
void CopyKeptPicture(const GlApi& gl, GLuint texture, const RECT& area, int windowHeight)
{
    const GLsizei width = GLsizei(area.right - area.left);
    const GLsizei height = GLsizei(area.bottom - area.top);
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glBlitFramebuffer(0, 0, width, height, GLint(area.left), GLint(windowHeight - area.top), GLint(area.right),
                         GLint(windowHeight - area.bottom), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
}

BOOL PaintBitmap(HWND window, const WinBitmap* bitmap, const RECT& destination, const RECT& source)
{
    SDL_Surface* surface = GetBitmapSurface(bitmap);
    if (!surface)
        return FALSE;
    std::string error;
    std::shared_ptr<GlContext> context = AcquireWindowGlContext(window, error);
    if (!context || !context->MakeCurrent())
        return FALSE;
    // Bytes R, G, B, A in memory whatever the bitmap's depth.
    SDL_Surface* pixels = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!pixels)
        return FALSE;
    const GlApi& gl = context->Api();
    auto* windowContext = dynamic_cast<SdlWindowContext*>(context.get());
    int width = 0;
    int height = 0;
    context->DrawableSize(width, height);
    bool ok = width > 0 && height > 0 && pixels->w > 0 && pixels->h > 0;
    // The part of the window the bitmap covers; its picture is kept after a
    // draw and copied in place of the next draw of the same paint.
    const RECT area{std::max<LONG>(destination.left, 0), std::max<LONG>(destination.top, 0),
                    std::min<LONG>(destination.right, width), std::min<LONG>(destination.bottom, height)};
    const bool keep = ok && GlPaintedPicturesKept() && area.right > area.left && area.bottom > area.top;
    const uint32_t areaWidth = keep ? uint32_t(area.right - area.left) : 0;
    const uint32_t areaHeight = keep ? uint32_t(area.bottom - area.top) : 0;
    GlPaintKey key{};
    std::vector<uint8_t> kept;
    bool copy = false;
    bool held = false;
    if (keep)
    {
        const int to[4] = {int(destination.left), int(destination.top), int(destination.right),
                           int(destination.bottom)};
        const int from[4] = {int(source.left), int(source.top), int(source.right), int(source.bottom)};
        key = GlPaintKeyOf(DriverIdentity(gl), width, height, to, from, pixels->w, pixels->h,
                           static_cast<const uint8_t*>(pixels->pixels), size_t(pixels->pitch));
        held = windowContext && windowContext->m_keptTexture != 0 && windowContext->m_keptKey == key &&
               windowContext->m_keptWidth == areaWidth && windowContext->m_keptHeight == areaHeight;
        copy = held || GlFindPaintedPicture(key, areaWidth, areaHeight, kept);
    }
    GLuint program = windowContext ? windowContext->m_painterProgram : 0;
    if (!program && !copy)
        program = LinkPainterProgram(gl);
    if (!program && !copy)
    {
        SDL_FreeSurface(pixels);
        return FALSE;
    }
    if (windowContext && program)
        windowContext->m_painterProgram = program;
    SavedPainterState saved;
    saved.Save(gl);
    for (GLenum capability : kPainterSwitches)
        gl.glDisable(capability);
    gl.glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    // GL's own convention, as on a new context: the driver's triangle set-up
    // code made for the first paint serves the later ones too.
    gl.glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBindSampler(0, 0);

    if (copy)
    {
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        GLuint texture = held ? windowContext->m_keptTexture
                              : UploadKeptPicture(gl, kept, GLsizei(areaWidth), GLsizei(areaHeight));
        CopyKeptPicture(gl, texture, area, height);
        if (!windowContext)
            gl.glDeleteTextures(1, &texture);
        else if (!held)
        {
            if (windowContext->m_keptTexture)
                gl.glDeleteTextures(1, &windowContext->m_keptTexture);
            windowContext->m_keptTexture = texture;
            windowContext->m_keptKey = key;
            windowContext->m_keptWidth = areaWidth;
            windowContext->m_keptHeight = areaHeight;
        }
    }
    else
    {
        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, pixels->pitch / 4);
        // Row 0 of the bitmap (its top) becomes row 0 of the texture.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels->w, pixels->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels->pixels);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);

        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        if (ok)
            ok = DrawPainterRectangle(gl, program, texture, pixels->w, pixels->h, width, height, destination, source);
        if (ok && keep)
            GlKeepPaintedPicture(key, areaWidth, areaHeight, ReadPaintedArea(gl, area, height));

        gl.glDeleteTextures(1, &texture);
    }
    if (!windowContext && program)
        gl.glDeleteProgram(program);
    saved.Restore(gl);
    SDL_FreeSurface(pixels);
    context->SwapBuffers(false);
    return ok ? TRUE : FALSE;
}

// Common sizes a display offers, at 60 Hz, for the headless desktop.
const UINT kCommonModeSizes[][2] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
    {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
};

void SortModes(std::vector<D3DDISPLAYMODE>& modes)
{
    std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Width != b.Width)
            return a.Width < b.Width;
        if (a.Height != b.Height)
            return a.Height < b.Height;
        return a.RefreshRate < b.RefreshRate;
    });
}

// Headless: the window layer's stand-in desktop, which holds the size the
// settings or the tool ask, so a full screen of that size needs no other
// mode, and the common sizes beside it.
void HeadlessDisplayModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop)
{
    int width = 0;
    int height = 0;
    GetHeadlessDesktop(width, height);
    desktop = D3DDISPLAYMODE{UINT(width), UINT(height), 60, D3DFMT_X8R8G8B8};
    modes.clear();
    bool desktopListed = false;
    for (const auto& size : kCommonModeSizes)
    {
        modes.push_back(D3DDISPLAYMODE{size[0], size[1], 60, D3DFMT_X8R8G8B8});
        desktopListed = desktopListed || (size[0] == desktop.Width && size[1] == desktop.Height);
    }
    if (!desktopListed)
        modes.push_back(desktop);
    SortModes(modes);
}

// The display's modes as SDL lists them (32-bit colour), smallest first,
// one entry per size and rate; headless the stand-in's.
bool DisplayModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop)
{
    if (IsHeadless())
    {
        HeadlessDisplayModes(modes, desktop);
        return true;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_DisplayMode current;
    if (SDL_GetDesktopDisplayMode(0, &current) != 0 || current.w <= 0 || current.h <= 0)
        return false;
    desktop = D3DDISPLAYMODE{UINT(current.w), UINT(current.h), UINT(current.refresh_rate), D3DFMT_X8R8G8B8};
    modes.clear();
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        D3DDISPLAYMODE entry{UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), D3DFMT_X8R8G8B8};
        bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == entry.Width && m.Height == entry.Height && m.RefreshRate == entry.RefreshRate;
        });
        if (!seen)
            modes.push_back(entry);
    }
    SortModes(modes);
    return !modes.empty();
}

// Direct3D's colour cursor as the window's SDL cursor.
SDL_Cursor* s_cursor = nullptr;

bool SetCursorImage(WinWindow*, const GlCursorImage& image)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.bgra), int(image.width), int(image.height), 32,
                                           int(image.pitch), SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return false;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, int(image.hotX), int(image.hotY));
    SDL_FreeSurface(surface);
    if (!cursor)
        return false;
    SDL_SetCursor(cursor);
    if (s_cursor)
        SDL_FreeCursor(s_cursor);
    s_cursor = cursor;
    return true;
}

void ShowCursorImage(WinWindow*, bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void WindowClosing(HWND window)
{
    if (s_cursor)
    {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(s_cursor);
        s_cursor = nullptr;
    }
    // While the window's display still holds the GL driver: opening the
    // process's own display then keeps it loaded without loading it again,
    // and a start does not pay for a second display it may never need. A
    // window without GL never loaded the driver.
    SDL_Window* sdl = GetSdlWindow(window);
    if (sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        KeepGlDriverLoaded();
    ReleaseWindowGlContext(window);
}

struct Registrar
{
    Registrar()
    {
        SetGlWindowContextFactory(MakeWindowContext);
        SetGlDisplayModeSource(DisplayModes);
        GlCursorHooks cursor;
        cursor.setImage = SetCursorImage;
        cursor.show = ShowCursorImage;
        SetGlCursorHooks(cursor);
        WindowGlHooks hooks;
        hooks.paintBitmap = PaintBitmap;
        hooks.windowClosing = WindowClosing;
        SetWindowGlHooks(hooks);
    }
};
const Registrar s_registrar;

} // namespace
