/* The plainest program that does what the engine's start-up and empty frame
 * do on the graphics side, for bench/compare.sh to run beside the engine:
 * an SDL2 window with an OpenGL 3.3 core context (headless: SDL's offscreen
 * driver over EGL, as the game uses it), cleared and presented.
 *
 *   gl_peer start
 *       opens the window and context, clears, presents and finishes one
 *       frame, prints "main loop: <CLOCK_MONOTONIC milliseconds>" and exits.
 *   gl_peer frames <count> [width height]
 *       clears, presents and finishes count frames of the given size
 *       (default 1280 x 720) after a few untimed ones and prints
 *       "frame: <milliseconds per frame>".
 *
 * GL entry points come through SDL's loader, so only SDL2 is linked. */

#include <SDL.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef void (*ClearColorFn)(float, float, float, float);
typedef void (*ClearFn)(unsigned int);
typedef void (*FinishFn)(void);

#define GL_COLOR_BUFFER_BIT 0x00004000u

static double MonotonicMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static int Fail(const char* what)
{
    fprintf(stderr, "gl_peer: %s: %s\n", what, SDL_GetError());
    return 1;
}

int main(int argc, char** argv)
{
    int frames = 0;
    int width = 1280;
    int height = 720;
    if (argc >= 2 && strcmp(argv[1], "start") == 0)
        frames = 0;
    else if (argc >= 3 && strcmp(argv[1], "frames") == 0)
    {
        frames = atoi(argv[2]);
        if (argc >= 5)
        {
            width = atoi(argv[3]);
            height = atoi(argv[4]);
        }
        if (frames <= 0 || width <= 0 || height <= 0)
            return Fail("bad frame count or size");
    }
    else
    {
        fprintf(stderr, "usage: gl_peer start | gl_peer frames COUNT [WIDTH HEIGHT]\n");
        return 2;
    }

    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return Fail("SDL_Init");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("gl_peer", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window)
        return Fail("SDL_CreateWindow");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return Fail("SDL_GL_CreateContext");
    SDL_GL_SetSwapInterval(0);
    ClearColorFn clearColor = (ClearColorFn)SDL_GL_GetProcAddress("glClearColor");
    ClearFn clear = (ClearFn)SDL_GL_GetProcAddress("glClear");
    FinishFn finish = (FinishFn)SDL_GL_GetProcAddress("glFinish");
    if (!clearColor || !clear || !finish)
        return Fail("SDL_GL_GetProcAddress");

    clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (frames == 0)
    {
        clear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        finish();
        printf("main loop: %.3f\n", MonotonicMs());
        fflush(stdout);
    }
    else
    {
        for (int i = 0; i < 10; ++i)
        {
            clear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
        }
        finish();
        double begin = MonotonicMs();
        for (int i = 0; i < frames; ++i)
        {
            clearColor((float)(i & 1), 0.0f, 0.0f, 1.0f);
            clear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
            /* Headless, the swap shows nothing and waits for nothing: each
             * frame is finished as a shown one would be. */
            finish();
        }
        finish();
        printf("frame: %.4f\n", (MonotonicMs() - begin) / frames);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
