#pragma once
// VideoPlayer: the graphics service's video player. ".wmv" files play through
// the stream decoder into a 32-bit texture drawn as one quad; ".bik" files
// through the plane decoder into Y, Cr, Cb (and A) textures that a pixel
// program of its own turns into colour. It chooses the file by what exists,
// falls back to the default language, lets Space, Escape or the left button
// skip (or pause), can loop, and reports the end of every video to the game
// core as "Video Complete" and to a GUI window (message 7014) or a callback.
// Main thread only; the service drives it from its frame step.

#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9.h"
#include "platform/video/plane_decoder.h"

#include <cstdint>
#include <memory>

class IDirectSound8;
class VideoStream;
class VideoSoundOutput;
class VideoClock;
class PictureStretch;
struct BinkVideo;

// The record every notification carries: {code, a, b, 0}.
struct VideoNotification
{
    int32_t code = 0;
    int32_t a = 0;
    int32_t b = 0;
    int32_t zero = 0;
};

// The GUI message of a notification and its codes.
constexpr uint32_t VIDEO_GUI_MESSAGE = 7014;
constexpr int32_t VIDEO_NOTIFY_STOPPED = 2;
constexpr int32_t VIDEO_NOTIFY_PAUSED = 3;
constexpr int32_t VIDEO_NOTIFY_FAILED = 4;

// Called with the user value, the code and the record.
using VideoCallback = void (*)(void* user, int32_t code, const VideoNotification* record);

// The kind of the current file.
constexpr int32_t VIDEO_KIND_NONE = 0;
constexpr int32_t VIDEO_KIND_STREAM = 1;
constexpr int32_t VIDEO_KIND_BINK = 2;

// The skip keys: Space, Escape, the left mouse button.
constexpr int32_t VIDEO_SKIP_KEYS[3] = {0x20, 0x1B, 0x01};

// Where a plane video goes on the screen: it fills the width and is centred
// vertically (PlaceVideo); in a target rectangle see PlaceVideoInside.
struct VideoPlacement
{
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};
VideoPlacement PlaceVideo(const RECT& target, int32_t videoWidth, int32_t videoHeight);

// Where a streamed video goes in the client area: scaled to fit, centred.
struct VideoFit
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
VideoFit FitVideo(int32_t clientWidth, int32_t clientHeight, int32_t videoWidth, int32_t videoHeight);
// A video in a target rectangle (a window's place): the whole picture inside
// it, scaled to fit and centred; streamed and plane videos alike.
VideoFit FitVideoInside(const RECT& target, int32_t videoWidth, int32_t videoHeight);
VideoPlacement PlaceVideoInside(const RECT& target, int32_t videoWidth, int32_t videoHeight);

// What the player needs of the sound service, installed by whoever holds both
// services (start-up): query answers false when there is no sound service,
// else whether sound is on, the master volume (0 .. 1) and the service's
// DirectSound device (video audio plays on it; null: a device of its own).
// Without a link the player acts as without a sound service.
struct VideoSoundLink
{
    bool (*query)(bool& enabled, float& volume, IDirectSound8*& device) = nullptr;
};
void SetVideoSoundLink(const VideoSoundLink* link);

// What the player asks of the graphics service that draws it, and nothing
// more; the service hands the player one with its device.
class VideoDrawContext
{
public:
    virtual ~VideoDrawContext() = default;
    virtual void ShowCursor(bool show) = 0;
    virtual void GetScreenRect(RECT& rect) = 0;
    // The id given back is handed in again next time.
    virtual int32_t BeginTechnique(const char* name, int32_t id) = 0;
    virtual int32_t EndTechnique(const char* name, int32_t id) = 0;
    // Through the service's records, so that they and the device agree.
    virtual void SetVertexDeclById(int32_t id) = 0;
    virtual void ClearVertexShader() = 0;
    virtual void ClearPixelShader() = 0;
    virtual void DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) = 0;
    // A frame of the player's own: the scene begun and cleared to black, then
    // ended and presented.
    virtual void BeginBlackFrame() = 0;
    virtual void EndAndPresentFrame() = 0;
    // After a plane video: alpha blending on, and the samplers' address and
    // filter states of the service's saved stage records.
    virtual void RestoreAfterPlaneVideo() = 0;
};

// The HLSL text of the plane programs (entry "main"): three planes, or four
// with alpha when compiled with PLANE_ALPHA defined.
extern const char* const kVideoPlaneProgram;

class VideoPlayer
{
public:
    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // The device and what the player draws through; set once the service
    // has its buffers, cleared before the device goes.
    void SetDevice(IDirect3DDevice9* device, std::unique_ptr<VideoDrawContext> draw);

    bool Play(const char* name);
    // The file a name plays and its kind (VIDEO_KIND_*): the name expanded,
    // then with the default language, then the kernel's language choice; a
    // name that leads outside the game's folders plays nothing.
    static int32_t ResolveName(const char* name, CString& path);
    // For a tool that plays the file named on its command line, wherever it
    // lies: names are then not held to the game's folders.
    static void AllowNamesOutsideTheGame(bool allow);
    void Stop();
    void SetPaused(bool paused);
    void CheckInput();
    // The frame step of a streamed video (after CheckInput).
    void UpdateStream();
    // The frame step of a plane video that owns the screen: the skip keys,
    // then FrameBink. True while a plane video is open.
    bool UpdateBink();
    void FrameBink();
    // A lost device pauses the video.
    void DeviceLost();

    // Notification targets: a GUI window index (0: none) with the value kept
    // beside it, or a callback with its user value. Setting one clears the
    // other.
    void SetNotifyWindow(int32_t window, int32_t value);
    void SetNotifyCallback(VideoCallback callback, void* user);
    // The target rectangle of plane videos (null: the screen).
    void SetTargetRect(const RECT* rect);
    void Notify(int32_t code, int32_t a, int32_t b);

    // The time source of the decoders and the skip delay (null: the system
    // clock); applies to videos opened afterwards.
    void SetClock(VideoClock* clock);

    // Flags and values.
    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    int32_t GetKind() const { return m_kind; }
    bool OwnsScreen() const { return m_ownsScreen; }
    void SetOwnsScreen(bool owns) { m_ownsScreen = owns; }
    void SetSkipDisabled(bool disabled) { m_skipDisabled = disabled; }
    void SetKeepCursor(bool keep) { m_keepCursor = keep; }
    void SetHoldFirstFrame(bool hold) { m_holdFirstFrame = hold; }
    void SetKeysPause(bool pause) { m_keysPause = pause; }
    void SetLoop(bool loop) { m_loop = loop; }
    void SetSkipDelay(int32_t milliseconds) { m_skipDelay = milliseconds; }
    bool GetKeepCursor() const { return m_keepCursor; }
    float* GetUserRect() { return m_userRect; }
    int32_t GetTextureWidth() const { return m_textureWidth; }
    int32_t GetTextureHeight() const { return m_textureHeight; }
    int32_t GetVideoWidth() const { return m_videoWidth; }
    int32_t GetVideoHeight() const { return m_videoHeight; }
    const char* GetExpandedPath() const { return m_expandedPath.GetText(); }
    // The stream path's texture (null for plane videos), holding the frame
    // shown.
    IDirect3DTexture9* GetStreamTexture();
    // The stream path's quad: x, y, z, rhw, u, v per corner.
    const float* GetQuad() const { return &m_quad[0][0]; }
    // A stream video that owns the screen at another size than its own is
    // stretched on the processor into a surface (of the whole screen, see
    // CoversScreen, or of its place on it) copied into the render target (on
    // by default); off, or where the copy
    // is refused, the stream texture is drawn filtered. Both give the same
    // picture. Set before Play.
    void SetStretchOnProcessor(bool on) { m_stretchOnProcessor = on; }
    // Before a reset: the stretch surface (of the default pool) goes, and a
    // stream video playing on is drawn filtered from then on.
    void ReleaseDefaultPoolObjects() { ReleaseStretch(); }
    // The surface the processor stretches into (null when not stretching).
    IDirect3DSurface9* GetStretchSurface() const { return m_stretchSurface; }
    // A stretched stream video on a 32-bit render target of the screen's size
    // keeps a surface of the whole screen, the bars around the picture in
    // the bar colour (the service's back colour). When the frame's clear
    // still waits in the device (D3DClearLater) as its copy comes, nothing
    // was drawn before it: the whole surface is copied in place of the
    // clear's colour; else only the picture, over what was drawn. CoversScreen
    // tells that the next UpdateStream may copy it.
    void SetBarColor(uint32_t argb) { m_barColor = argb; }
    bool CoversScreen() const
    {
        return m_playing && m_kind == VIDEO_KIND_STREAM && m_ownsScreen && m_stream && m_stretchSurface &&
               m_stretchCovers;
    }
    const VideoPlacement& GetPlacement() const { return m_placement; }
    // The frame of the plane decoder (0 before the first); the stream's frame
    // number for streamed videos.
    uint32_t GetFrameNumber() const;
    // Video frames decoded and shown since the player was made, and the
    // frames the player drew itself (ownsScreen, a held frame again each time).
    uint32_t GetShownFrames() const { return m_shown; }
    uint32_t GetPresentedFrames() const { return m_presented; }

private:
    VideoClock& Clock() const;
    uint32_t NowMilliseconds() const;
    // The kind of the file a path plays; path becomes that file.
    static int32_t ChooseFile(CString& path);
    // Stop's work; a new Play ends the current video without a loop.
    void EndVideo(bool mayLoop);
    void FireVideoComplete();
    void ShowDeviceCursor(bool show);

    bool OpenStream();
    void ReleaseStream();
    bool CreateStreamTexture(D3DFORMAT format);
    void CopyStreamFrame();
    void DrawStreamQuad();
    bool PrepareStretch(const RECT& place, D3DFORMAT format, int32_t screenWidth, int32_t screenHeight,
                        uint32_t targetWidth, uint32_t targetHeight);
    void ReleaseStretch();
    void StretchStreamFrame();
    bool CopyStretchedFrame();

    bool OpenBink();
    void CloseBink();
    bool CreateBinkShaders();
    void ReleaseBinkShaders();
    bool CreateBinkTextures();
    void ReleaseBinkTextures();
    bool LockBinkTextures();
    void UnlockAndUpdateBinkTextures();
    void DrawBink(float alpha, bool premultiply);

    IDirect3DDevice9* m_device = nullptr;
    std::unique_ptr<VideoDrawContext> m_drawContext;
    VideoClock* m_clock = nullptr;

    bool m_ownsScreen = true;
    bool m_playing = false;
    bool m_skipDisabled = false;
    bool m_holdFirstFrame = false;
    bool m_paused = false;
    bool m_keepCursor = false;
    bool m_keysPause = false;
    bool m_loop = false;
    int32_t m_techniqueId = -1;

    int32_t m_notifyWindow = 0;
    int32_t m_notifyValue = 0;
    VideoCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;

    CString m_expandedPath;
    CString m_expandedFile;
    CString m_requestedFile;
    int32_t m_skipDelay = 0;
    uint32_t m_startTime = 0;
    int32_t m_kind = VIDEO_KIND_NONE;

    // Streamed videos.
    std::unique_ptr<VideoStream> m_stream;
    std::unique_ptr<VideoSoundOutput> m_streamSound;
    IDirect3DTexture9* m_texture = nullptr;
    RECT m_sampleRect = {0, 0, 0, 0};
    int32_t m_videoWidth = 0;
    int32_t m_videoHeight = 0;
    int32_t m_textureWidth = 0;
    int32_t m_textureHeight = 0;
    float m_quad[4][6] = {};
    // The texture holds the stream's current frame.
    bool m_streamFrameCopied = false;
    // The stretch of the frame on the processor, its surface and where the
    // surface is copied to on the render target.
    bool m_stretchOnProcessor = true;
    std::unique_ptr<PictureStretch> m_stretch;
    IDirect3DSurface9* m_stretchSurface = nullptr;
    RECT m_stretchPlace = {0, 0, 0, 0};
    bool m_stretchFrameCopied = false;
    // A surface of the whole screen: the picture lies at m_picturePlace in
    // it, the bars hold m_barsColor once filled.
    bool m_stretchCovers = false;
    RECT m_picturePlace = {0, 0, 0, 0};
    uint32_t m_barColor = 0xff000000u;
    bool m_barsFilled = false;
    uint32_t m_barsColor = 0;

    // Plane videos.
    BinkVideo* m_bink = nullptr;
    BinkFrameBuffers m_buffers;
    IDirect3DTexture9* m_planeTextures[kBinkBufferSets][BINK_PLANE_COUNT] = {};
    IDirect3DTexture9* m_drawTextures[BINK_PLANE_COUNT] = {};
    VideoPlacement m_placement;
    RECT m_targetRect = {0, 0, 0, 0};
    bool m_hasTargetRect = false;
    uint32_t m_presented = 0;
    uint32_t m_shown = 0;

    float m_userRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
