/*
 * Creates and hands out OpenGL contexts and records which one a thread has current. A headless
 * context comes from EGL: the shared display is opened once, a 3.3 core context is created on it,
 * made current, and its entry points are loaded, in that order because each step needs the one
 * before. A window's context comes from a registered factory and is kept in a single slot beside
 * its window, so later requests for that window share it. MakeCurrent skips the driver call when
 * the thread's record already names the context, and Forget clears that record before a context
 * dies.
 */
#include "platform/d3d9/gl/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace {

// A current context belongs to one thread, so each thread keeps its own record; a shared pointer
// would let MakeCurrent skip a switch that this thread still needs.
thread_local GlContext* t_current = nullptr;

GlWindowContextFactory s_windowFactory = nullptr;
GlCursorHooks s_cursorHooks;
// Changes together with s_windowContext: it is the window that context was made for, and both are
// null while no window has one.
WinWindow* s_contextWindow = nullptr;
std::shared_ptr<GlContext> s_windowContext;

// The surfaceless display lives as long as the process: contexts come and go
// (every test makes its own device), the driver stays loaded.
EGLDisplay s_eglDisplay = EGL_NO_DISPLAY;

void* EglLoader(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

std::string EglError(const char* what)
{
    // eglGetError reports on the latest EGL call of this thread, so this has to run straight after
    // the failing one. A text longer than 95 characters is cut.
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, unsigned(eglGetError()));
    return text;
}

bool OpenSurfacelessDisplay(std::string& error)
{
    if (s_eglDisplay != EGL_NO_DISPLAY)
        return true;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
    {
        error = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
    {
        error = EglError("eglGetPlatformDisplayEXT (surfaceless)");
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
    {
        error = EglError("eglInitialize");
        return false;
    }
    // Stored only after eglInitialize succeeded, so a failed attempt leaves the display unset and
    // the next call tries again.
    s_eglDisplay = display;
    return true;
}

class EglSurfacelessContext final : public GlContext
{
public:
    ~EglSurfacelessContext() override
    {
        Forget();
        if (m_context != EGL_NO_CONTEXT)
        {
            eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(s_eglDisplay, m_context);
        }
    }

    bool Create(std::string& error)
    {
        if (!OpenSurfacelessDisplay(error))
            return false;
        if (!eglBindAPI(EGL_OPENGL_API))
        {
            error = EglError("eglBindAPI (OpenGL)");
            return false;
        }
        // A surface type mask of 0 accepts configurations without any surface support; left out,
        // EGL would ask for window support by default.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (!eglChooseConfig(s_eglDisplay, configAttributes, &config, 1, &found) || found < 1)
        {
            error = found < 1 ? "EGL offers no surfaceless OpenGL configuration" : EglError("eglChooseConfig");
            return false;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};
        m_context = eglCreateContext(s_eglDisplay, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_context == EGL_NO_CONTEXT)
        {
            error = EglError("eglCreateContext (OpenGL 3.3 core)");
            return false;
        }
        if (!MakeCurrent())
        {
            error = EglError("eglMakeCurrent (surfaceless)");
            return false;
        }
        return LoadApi(EglLoader, error);
    }

    void SwapBuffers(bool) override { CountSwap(); }
    bool HasWindow() const override { return false; }
    void DrawableSize(int& width, int& height) const override
    {
        width = 0;
        height = 0;
    }
    const char* Kind() const override { return "EGL surfaceless"; }

protected:
    bool Activate() override
    {
        return eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }

private:
    EGLContext m_context = EGL_NO_CONTEXT;
};

} // namespace

bool CurrentEglSurfaceIsPbuffer()
{
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE)
        return false;
    // EGL answers EGL_LARGEST_PBUFFER (0 or 1) for a pixel buffer only and
    // leaves the value alone for a window or pixmap.
    EGLint largest = -1;
    return eglQuerySurface(display, surface, EGL_LARGEST_PBUFFER, &largest) == EGL_TRUE && largest != -1;
}

bool GlContext::MakeCurrent()
{
    if (t_current == this)
        return true;
    // The record is set only after Activate succeeded, so a failure is tried again at the next
    // call.
    if (!Activate())
        return false;
    t_current = this;
    return true;
}

bool GlContext::LoadApi(GlProcLoader loader, std::string& error)
{
    std::string missing;
    if (LoadGlApi(m_api, loader, missing))
        return true;
    error = "GL entry points missing: " + missing;
    return false;
}

void GlContext::Forget()
{
    // Without this, a later context allocated at the same address would look current already.
    if (t_current == this)
        t_current = nullptr;
}

std::shared_ptr<GlContext> CreateHeadlessGlContext(std::string& error)
{
    auto context = std::make_shared<EglSurfacelessContext>();
    if (!context->Create(error))
        return nullptr;
    return context;
}

bool KeepGlDriverLoaded()
{
    std::string error;
    return OpenSurfacelessDisplay(error);
}

void SetGlCursorHooks(const GlCursorHooks& hooks)
{
    s_cursorHooks = hooks;
}

const GlCursorHooks& GlCursor()
{
    return s_cursorHooks;
}

void SetGlWindowContextFactory(GlWindowContextFactory factory)
{
    s_windowFactory = factory;
}

std::shared_ptr<GlContext> AcquireWindowGlContext(WinWindow* window, std::string& error)
{
    if (!window)
    {
        error = "no window";
        return nullptr;
    }
    if (s_windowContext && s_contextWindow == window)
        return s_windowContext;
    if (!s_windowFactory)
    {
        error = "no GL window support in this program";
        return nullptr;
    }
    std::unique_ptr<GlContext> context = s_windowFactory(window, error);
    if (!context)
        return nullptr;
    // A request for a second window replaces the slot; a holder of the first context keeps it
    // through its own shared pointer.
    s_windowContext = std::move(context);
    s_contextWindow = window;
    return s_windowContext;
}

GlContext* FindWindowGlContext(WinWindow* window)
{
    return window && s_contextWindow == window ? s_windowContext.get() : nullptr;
}

std::shared_ptr<GlContext> AnyWindowGlContext()
{
    return s_windowContext;
}

void ReleaseWindowGlContext(WinWindow* window)
{
    if (window && s_contextWindow == window)
    {
        // Abandon comes before the reset because a device may share the pointer: dropping the slot
        // alone would leave the GL context alive past its window.
        s_windowContext->Abandon();
        s_windowContext.reset();
        s_contextWindow = nullptr;
    }
}
