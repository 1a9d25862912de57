#pragma once
// GL contexts of the back end: a headless one through EGL's surfaceless
// platform (tools, tests, a device without window), and the main window's,
// which the window layer's glue makes with SDL and registers here. The window
// has one context for its whole life: the splash painter may make it before
// any device exists, and a device on that window takes the same one.

#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/gl/gl_api.h"

#include <cstdint>
#include <memory>
#include <string>

struct WinWindow;

class GlContext
{
public:
    virtual ~GlContext() = default;
    // Makes the context current on this thread (a no-op when it is already).
    bool MakeCurrent();
    // Shows the window's default framebuffer, waiting for the retrace when
    // asked; a headless context only counts the call.
    virtual void SwapBuffers(bool vsync) = 0;
    virtual bool HasWindow() const = 0;
    // Whether a swap leaves the window's depth and stencil buffers as they
    // were; after most swaps they are undefined.
    virtual bool SwapKeepsDepthStencil() const { return false; }
    // The size of the window's drawable; 0 x 0 headless.
    virtual void DrawableSize(int& width, int& height) const = 0;
    // A short description for logs: "EGL surfaceless" or "SDL window".
    virtual const char* Kind() const = 0;
    // Frees the GL context while its window still exists; from then on
    // MakeCurrent fails, so holders skip their GL calls.
    virtual void Abandon() {}
    const GlApi& Api() const { return m_api; }
    unsigned long long SwapCount() const { return m_swaps; }

protected:
    virtual bool Activate() = 0;
    // Fills the table through the loader after the first activation.
    bool LoadApi(GlProcLoader loader, std::string& error);
    void CountSwap() { ++m_swaps; }
    // Forgets that this context is current (before it is destroyed).
    void Forget();

    GlApi m_api;
    unsigned long long m_swaps = 0;
};

// Opens the process's surfaceless EGL display once; with it the GL driver
// stays loaded for the process, so closing a window (which ends SDL's own
// display) neither unloads nor reloads it. False when EGL cannot open it.
bool KeepGlDriverLoaded();

// Whether the current EGL draw surface is a pixel buffer, whose swap does
// nothing (false for any other surface, or when no EGL surface is current).
bool CurrentEglSurfaceIsPbuffer();

// The window layer's glue makes window contexts.
using GlWindowContextFactory = std::unique_ptr<GlContext> (*)(WinWindow* window, std::string& error);
void SetGlWindowContextFactory(GlWindowContextFactory factory);

// Headless contexts, the window contexts and the cursor hooks are declared
// with the back end's other outside views (d3d9_gl_probe.h).

// The window's context, made on first use. Null, with the reason, when no
// factory is registered or the context cannot be made.
std::shared_ptr<GlContext> AcquireWindowGlContext(WinWindow* window, std::string& error);
// The window's context if one was made, else null.
GlContext* FindWindowGlContext(WinWindow* window);
// The context of whichever window has one, else null.
std::shared_ptr<GlContext> AnyWindowGlContext();
// Destroys the window's context (the window is about to go); a device still
// holding it finds it dead.
void ReleaseWindowGlContext(WinWindow* window);
