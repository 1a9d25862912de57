#pragma once
// The graphics service's seams the process fills at start-up
// (kernel/zp_hooks.h): the window set-up around device creation and reset, and
// the sound settings videos follow. Null fields give each module its default.

struct GraphicsHostHooks;
struct VideoSoundLink;

struct GraphicsHooks
{
    const GraphicsHostHooks* host = nullptr;
    const VideoSoundLink* videoSound = nullptr;
};

const GraphicsHooks& GetGraphicsHooks();
// Hands every field to its module (SetGraphicsHostHooks, SetVideoSoundLink).
void SetGraphicsHooks(const GraphicsHooks& hooks);
