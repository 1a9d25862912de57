// The main window's side of the GL back end: its GL context through SDL, and
// the splash painter that draws bitmaps with that context. Registered with the
// window layer and the back end when this file is linked in.

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_direct3d.h"
#include "platform/window/win_window.h"

#include <SDL.h>

#include <algorithm>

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
    KeepGlDriverLoaded();
    return context;
}

// Saved and put back around the painter's blit, so a device sharing the
// context finds its bindings as it left them.
struct SavedBindings
{
    GLint readFramebuffer = 0;
    GLint drawFramebuffer = 0;
    GLint texture = 0;
    GLint scissor = 0;
    GLint unpackAlignment = 4;
    GLint unpackRowLength = 0;
};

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
    SavedBindings saved;
    gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved.readFramebuffer);
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved.drawFramebuffer);
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved.texture);
    gl.glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved.unpackAlignment);
    gl.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &saved.unpackRowLength);
    gl.glGetIntegerv(GL_SCISSOR_TEST, &saved.scissor);

    GLuint texture = 0;
    GLuint framebuffer = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, pixels->pitch / 4);
    // Row 0 of the bitmap (its top) becomes row 0 of the texture.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels->w, pixels->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels->pixels);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glDisable(GL_SCISSOR_TEST);

    int width = 0;
    int height = 0;
    context->DrawableSize(width, height);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    // The window's framebuffer counts rows from the bottom: the top row of
    // the destination is the highest one.
    gl.glBlitFramebuffer(source.left, source.top, source.right, source.bottom, destination.left,
                         height - destination.top, destination.right, height - destination.bottom,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
    bool ok = gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(saved.readFramebuffer));
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(saved.drawFramebuffer));
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, GLuint(saved.texture));
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, saved.unpackAlignment);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, saved.unpackRowLength);
    if (saved.scissor)
        gl.glEnable(GL_SCISSOR_TEST);
    SDL_FreeSurface(pixels);
    context->SwapBuffers(false);
    return ok ? TRUE : FALSE;
}

// The display's modes as SDL lists them (32-bit colour), smallest first,
// one entry per size and rate. Headless the back end's fixed list serves.
bool DisplayModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop)
{
    if (IsHeadless() || !SDL_WasInit(SDL_INIT_VIDEO))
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
    std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Width != b.Width)
            return a.Width < b.Width;
        if (a.Height != b.Height)
            return a.Height < b.Height;
        return a.RefreshRate < b.RefreshRate;
    });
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
