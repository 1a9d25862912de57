// The graphics service's video operations: playing a video for a GUI window
// or a callback, stopping it, the player's settings, its texture, and its
// share of the frame.

#include "graphics/zp_graphics.h"

#include "graphics/zp_video_player.h"

#include <memory>

namespace
{

// The player's view of the service: each operation goes through the
// service's own, so its caches and records follow what the player does.
class GraphicsVideoDraw final : public VideoDrawContext
{
public:
    explicit GraphicsVideoDraw(ZP_GRAPHICS& graphics) : m_graphics(graphics) {}

    void ShowCursor(bool show) override { m_graphics.ShowCursor(show); }
    void GetScreenRect(RECT& rect) override { m_graphics.GetScreenRect(rect); }
    int32_t BeginTechnique(const char* name, int32_t id) override { return m_graphics.BeginTechnique(name, id); }
    int32_t EndTechnique(const char* name, int32_t id) override { return m_graphics.EndTechnique(name, id); }
    void SetVertexDeclById(int32_t id) override { m_graphics.SetVertexDeclById(id); }
    // Both shader clears go through the service rather than straight to the device.
    void ClearVertexShader() override { m_graphics.SetDeviceVertexShader(nullptr); }
    void ClearPixelShader() override { m_graphics.SetPixelShader(nullptr); }
    void DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                         uint32_t stride) override
    {
        m_graphics.DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    }
    // Opens a scene and leaves it open; EndAndPresentFrame must follow to close and show it. The
    // clear gives opaque black, the farthest depth 1.0 and stencil 0.
    void BeginBlackFrame() override
    {
        m_graphics.BeginScene();
        m_graphics.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0, nullptr);
    }
    void EndAndPresentFrame() override
    {
        // The scene has to be closed before the frame is presented.
        m_graphics.EndScene();
        m_graphics.PresentFrame();
    }
    // Turns alpha blending back on and puts the listed sampler states back to the values in the
    // service's saved stage records, not to values read from the device.
    void RestoreAfterPlaneVideo() override
    {
        m_graphics.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        const CDynamicArray<StageRecord>& saved = m_graphics.GetSavedStageStates();
        static const uint32_t kRestored[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW,
                                             D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};
        // Bounded by both the saved records and the service's stages, so an empty record list
        // restores no samplers.
        for (uint32_t stage = 0; stage < saved.GetCount() && stage < GRAPHICS_STAGES; ++stage)
            for (uint32_t type : kRestored)
            {
                // SamplerSlot turns a sampler type into an index into the saved values; a negative
                // result means the type has no slot there, and it is skipped.
                int32_t slot = SamplerSlot(type);
                if (slot >= 0)
                    m_graphics.SetSamplerState(stage, type, saved[stage].values[slot]);
            }
    }

private:
    ZP_GRAPHICS& m_graphics;
};

} // namespace

void ZP_GRAPHICS::ConnectVideoPlayer()
{
    // The player receives the device pointer held at this moment and takes ownership of the
    // drawing adapter, which refers back to this service.
    m_videoPlayer->SetDevice(m_device, std::make_unique<GraphicsVideoDraw>(*this));
}

// Starts a video that reports to a callback. The callback and rectangle are set before Play, so
// both are in place when playback begins or fails.
bool ZP_GRAPHICS::PlayVideoWithCallback(const char* name, VideoCallback callback, void* user, const RECT* rect)
{
    VideoPlayer& player = *m_videoPlayer;
    if (player.OwnsScreen())
        ShowCursor(false);
    player.SetNotifyCallback(callback, user);
    player.SetTargetRect(rect);
    if (player.Play(name))
        return true;
    // The player is stopped first, then the callback hears of the failure and of the stop, in that
    // order, so a caller waiting for the stop notice gets it even when nothing played.
    player.Stop();
    player.Notify(VIDEO_NOTIFY_FAILED, 0, 0);
    player.Notify(VIDEO_NOTIFY_STOPPED, 0, 0);
    return false;
}

bool ZP_GRAPHICS::PlayVideoForWindow(const char* name, int32_t windowIndex, int32_t value, const RECT* rect)
{
    VideoPlayer& player = *m_videoPlayer;
    if (player.OwnsScreen())
        ShowCursor(false);
    player.SetNotifyWindow(windowIndex, value);
    player.SetTargetRect(rect);
    if (player.Play(name))
        return true;
    // Unlike the callback form, a window gets no separate failure notice, just the stop notice,
    // and it goes out before the player is stopped.
    player.Notify(VIDEO_NOTIFY_STOPPED, 0, 0);
    player.Stop();
    return false;
}

void ZP_GRAPHICS::StopVideo()
{
    if (m_videoPlayer->IsPlaying())
        m_videoPlayer->Stop();
    // Runs even when nothing is playing, so the cursor hidden by the play methods comes back in
    // either case.
    ShowCursor(true);
}

bool ZP_GRAPHICS::IsVideoActive()
{
    return m_videoPlayer->IsPlaying();
}

void ZP_GRAPHICS::SetVideoSkipDelay(int32_t milliseconds)
{
    m_videoPlayer->SetSkipDelay(milliseconds);
}

// Binds the playing stream's texture to stage 0. Any other case, such as no device, no playback,
// another kind of video or no texture yet, returns false with the stage left empty.
bool ZP_GRAPHICS::SetVideoTexture()
{
    // Clears the service's record of the stage. The device call that follows is needed too, as a
    // video texture from an earlier call does not show in that record.
    SetTexture(nullptr, 0);
    // The video texture is bound on the device alone, past the service's
    // record of the stage.
    if (m_device)
        m_device->SetTexture(0, nullptr);
    VideoPlayer& player = *m_videoPlayer;
    if (!m_device || !player.IsPlaying() || player.GetKind() != VIDEO_KIND_STREAM || !player.GetStreamTexture())
        return false;
    m_device->SetTexture(0, player.GetStreamTexture());
    return true;
}

void ZP_GRAPHICS::SetVideoOwnsScreen(bool owns)
{
    m_videoPlayer->SetOwnsScreen(owns);
}

void ZP_GRAPHICS::SetVideoSkipDisabled(bool disabled)
{
    m_videoPlayer->SetSkipDisabled(disabled);
}

void ZP_GRAPHICS::SetVideoKeepCursor(bool keep)
{
    m_videoPlayer->SetKeepCursor(keep);
}

void ZP_GRAPHICS::SetVideoHoldFirstFrame(bool hold)
{
    m_videoPlayer->SetHoldFirstFrame(hold);
}

void ZP_GRAPHICS::SetVideoKeysPause(bool pause)
{
    m_videoPlayer->SetKeysPause(pause);
}

void* ZP_GRAPHICS::GetVideoUserData()
{
    return m_videoPlayer->GetUserRect();
}

void ZP_GRAPHICS::GetVideoTextureSize(int32_t& width, int32_t& height)
{
    width = m_videoPlayer->GetTextureWidth();
    height = m_videoPlayer->GetTextureHeight();
}

// The video's share of a frame, meant to be called repeatedly while one plays; it does nothing
// when the player is idle.
void ZP_GRAPHICS::ProcessVideo()
{
    VideoPlayer& player = *m_videoPlayer;
    if (!player.IsPlaying())
        return;
    // Streams are advanced here whether or not the video owns the screen.
    if (player.GetKind() == VIDEO_KIND_STREAM)
    {
        player.CheckInput();
        player.UpdateStream();
    }
    else if (player.GetKind() == VIDEO_KIND_BINK && !player.OwnsScreen())
    {
        player.CheckInput();
        player.FrameBink();
    }
}
