/*
 * Plays videos of two kinds, streamed files and Bink plane videos, on a Direct3D 9 device. Play
 * resolves a name to a file and its kind, ends the current video and opens the new one. After that
 * UpdateStream or UpdateBink is called again and again to decode a frame, hand it to textures and,
 * where the player owns the screen, draw it. The end of the file, a skip key and an outside stop
 * all meet in EndVideo, which fires the script event, releases the objects and either starts the
 * file over or sends the stopped notice.
 */
#include "graphics/zp_video_player.h"

#include "files/zp_io_service.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_script_events.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/video/bink.h"
#include "platform/video/picture_stretch.h"
#include "platform/video/video_clock.h"
#include "platform/video/video_file.h"
#include "platform/video/video_sound.h"
#include "platform/video/video_stream.h"
#include "platform/win32/win_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------
// The plane programs

// One source for both programs: with PLANE_ALPHA defined the fourth plane
// gives the alpha, without it the colour is opaque.
const char* const kVideoPlaneProgram = R"(
sampler2D planeY : register(s0);
sampler2D planeCr : register(s1);
sampler2D planeCb : register(s2);
#ifdef PLANE_ALPHA
sampler2D planeA : register(s3);
#endif
float4 tint : register(c0);
float4 main(float2 luma : TEXCOORD0, float2 chroma : TEXCOORD1) : COLOR
{
    float y = tex2D(planeY, luma).a;
    float cr = tex2D(planeCr, chroma).a;
    float cb = tex2D(planeCb, chroma).a;
    float4 c;
    c.r = 1.164123535 * y + 1.595794678 * cr - 0.87065506;
    c.g = 1.164123535 * y - 0.813476563 * cr - 0.391448975 * cb + 0.529705048;
    c.b = 1.164123535 * y + 2.017822266 * cb - 1.081668854;
#ifdef PLANE_ALPHA
    c.a = tex2D(planeA, luma).a;
#else
    c.a = 1.0;
#endif
    return c * tint;
}
)";

namespace {

// The plane programs and their declaration live from the first plane video
// to the close of one; the sound set-up of the video library runs once.
struct PlaneDeviceObjects
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DPixelShader9* opaque = nullptr;
    IDirect3DPixelShader9* alpha = nullptr;
    bool soundSetUp = false;
};

// The one static object is shared by all players, so closing a plane video in one player releases
// the programs for the others too. DrawBink therefore checks the declaration before it draws.
PlaneDeviceObjects& PlaneObjects()
{
    static PlaneDeviceObjects s_objects;
    return s_objects;
}

// Clearing the pointer after the release makes a second call harmless, and the clean-up paths here
// rely on that: they release whatever was made so far without tracking how far the set-up got.
template <class T>
void ReleaseVideoRef(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Matches the eight floats of a vertex in DrawBink: four for the transformed position at byte 0,
// the luma coordinates at byte 16 and the chroma coordinates at byte 24, 32 bytes in all. A change
// here needs the same change in that array.
const D3DVERTEXELEMENT9 kPlaneDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// The I/O buffer and open flags the plane videos are opened with.
constexpr uint32_t kBinkIoSize = 0x1004000;
constexpr uint32_t kBinkOpenFlags = 0x1004400;

// Returns a shader the caller owns, or null when compiling or creating it fails. The compiler's
// messages are dropped unread, so a failure shows only as the null.
IDirect3DPixelShader9* CompilePlaneProgram(IDirect3DDevice9* device, bool alpha)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // D3DX reads the macro list up to the pair of nulls, so that entry has to stay last.
    const D3DXMACRO defines[] = {{"PLANE_ALPHA", "1"}, {nullptr, nullptr}};
    const char* text = kVideoPlaneProgram;
    HRESULT hr = D3DXCompileShader(text, UINT(std::strlen(text)), alpha ? defines : nullptr, nullptr, "main",
                                   "ps_2_0", 0, &code, &errors, nullptr);
    ReleaseVideoRef(errors);
    if (FAILED(hr) || !code)
    {
        ReleaseVideoRef(code);
        return nullptr;
    }
    IDirect3DPixelShader9* shader = nullptr;
    if (FAILED(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader)))
        shader = nullptr;
    ReleaseVideoRef(code);
    return shader;
}

// The alpha plane has the size of the luma plane and shares its texture coordinates; the other two
// planes use the chroma size.
bool IsLumaPlane(int plane)
{
    return plane == BINK_PLANE_Y || plane == BINK_PLANE_A;
}

// The file name part of a name: after the last "/" or "\".
CString FileNamePart(const char* name)
{
    // "movies/en\intro.bik" gives "intro.bik"; a name without a separator comes back whole, and
    // one that ends in a separator gives an empty string. The name must not be null, which Play
    // sees to.
    const char* part = name;
    for (const char* at = name; *at; ++at)
        if (*at == '/' || *at == '\\')
            part = at + 1;
    return CString(part);
}

// Every occurrence of "sLanguage" (any case) becomes "sDefaultLanguage".
std::string WithDefaultLanguage(const char* name)
{
    static const char kFrom[] = "sLanguage";
    const size_t fromLength = sizeof kFrom - 1;
    std::string text = name;
    std::string out;
    size_t at = 0;
    // One pass, left to right: "x/SLANGUAGE/a" becomes "x/sDefaultLanguage/a". The text put in is
    // not scanned again, and it does not itself contain "sLanguage", so a second run would change
    // nothing.
    while (at < text.size())
    {
        if (text.size() - at >= fromLength && strncasecmp(text.c_str() + at, kFrom, fromLength) == 0)
        {
            out += "sDefaultLanguage";
            at += fromLength;
        }
        else
            out += text[at++];
    }
    return out;
}

VideoSoundLink s_soundLink;

// The sound service's answers: false without one.
bool QuerySound(bool& enabled, float& volume, IDirectSound8*& device)
{
    // The answers are preset before the link is asked, so a caller that ignores the result still
    // reads defined values: enabled, full volume and no device.
    enabled = true;
    volume = 1.0f;
    device = nullptr;
    return s_soundLink.query && s_soundLink.query(enabled, volume, device);
}

// Null when no sound link is set, since QuerySound clears the device first.
IDirectSound8* SoundDevice()
{
    bool enabled;
    float volume;
    IDirectSound8* device;
    QuerySound(enabled, volume, device);
    return device;
}

// Without a kernel there is nothing to expand with, and the text is used as it stands.
CString Expand(const char* text)
{
    CString out;
    if (g_kernel)
        g_kernel->ExpandVariables(out, text);
    else
        out = text;
    return out;
}

} // namespace

// The link is copied, so the caller's structure need not outlive the call; null removes it. The
// plane videos hand the device to their library only once, at the first OpenBink, so the link has
// to be set before that.
void SetVideoSoundLink(const VideoSoundLink* link)
{
    s_soundLink = link ? *link : VideoSoundLink();
}

// ---------------------------------------------------------------------------
// Placement

VideoPlacement PlaceVideo(const RECT& target, int32_t videoWidth, int32_t videoHeight)
{
    // Fills the width and centres the height, keeping the picture's shape. The target's right and
    // bottom serve as its width and height, so it is expected to start at 0, 0. A 640x480 video on
    // 1280x1024 gets scale 2, is drawn 960 high and sits at offset 32. On 1920x1080 the scale is 3
    // and the height 1440, so the offset is -180 and the top and bottom fall outside the screen.
    VideoPlacement placement;
    if (videoWidth <= 0 || videoHeight <= 0)
        return placement;
    placement.scaleX = placement.scaleY = float(target.right) / float(videoWidth);
    placement.offsetX = 0.0f;
    // Widened to 64 bits before the multiplication, so large sizes cannot overflow the product.
    int64_t drawnHeight = int64_t(videoHeight) * target.right / videoWidth;
    placement.offsetY = float(int64_t(target.bottom) - drawnHeight) * 0.5f;
    return placement;
}

// Unlike PlaceVideo this shows the whole picture inside the rectangle and honours its left and
// top. The two scales are taken back from the rounded pixel size, so they can differ slightly from
// each other.
VideoPlacement PlaceVideoInside(const RECT& target, int32_t videoWidth, int32_t videoHeight)
{
    VideoPlacement placement;
    const VideoFit fit = FitVideoInside(target, videoWidth, videoHeight);
    if (videoWidth <= 0 || videoHeight <= 0)
        return placement;
    placement.scaleX = float(fit.width) / float(videoWidth);
    placement.scaleY = float(fit.height) / float(videoHeight);
    placement.offsetX = float(fit.x);
    placement.offsetY = float(fit.y);
    return placement;
}

// The smaller of the two ratios wins, so the picture fits both ways and is centred in what is
// left. A 640x480 video in 1920x1080 has the ratios 3 and 2.25, which gives 1440x1080 at x 240, y
// 0. A video size of zero or less returns the default fit.
VideoFit FitVideo(int32_t clientWidth, int32_t clientHeight, int32_t videoWidth, int32_t videoHeight)
{
    VideoFit fit;
    if (videoWidth <= 0 || videoHeight <= 0)
        return fit;
    double scale = std::min(double(clientWidth) / videoWidth, double(clientHeight) / videoHeight);
    // Adding a half before the cast rounds to the nearest pixel instead of cutting off.
    fit.width = int32_t(videoWidth * scale + 0.5);
    fit.height = int32_t(videoHeight * scale + 0.5);
    fit.x = (clientWidth - fit.width) / 2;
    fit.y = (clientHeight - fit.height) / 2;
    return fit;
}

// FitVideo works from 0, 0, so the rectangle's corner is added afterwards: a 320x240 video in
// {100, 50, 740, 530} becomes 640x480 at 100, 50.
VideoFit FitVideoInside(const RECT& target, int32_t videoWidth, int32_t videoHeight)
{
    VideoFit fit = FitVideo(target.right - target.left, target.bottom - target.top, videoWidth, videoHeight);
    fit.x += target.left;
    fit.y += target.top;
    return fit;
}

// ---------------------------------------------------------------------------
// Life

VideoPlayer::VideoPlayer() = default;

// Releases directly instead of through EndVideo, so no script event, no notice and no restart come
// from a player that is going away. The device and the draw context go last because CloseBink
// still needs both to restore the drawing state.
VideoPlayer::~VideoPlayer()
{
    m_playing = false;
    ReleaseStream();
    CloseBink();
    m_device = nullptr;
    m_drawContext.reset();
}

// Takes over the draw context. Nothing made with the former device is released here, so the call
// belongs before a video is opened.
void VideoPlayer::SetDevice(IDirect3DDevice9* device, std::unique_ptr<VideoDrawContext> draw)
{
    m_device = device;
    m_drawContext = std::move(draw);
}

// Null brings back the system clock. A stream receives its clock when it is opened, so a change
// made during a streamed video reaches only the next one.
void VideoPlayer::SetClock(VideoClock* clock)
{
    m_clock = clock;
    SetPlaneDecoderClock(clock);
}

VideoClock& VideoPlayer::Clock() const
{
    return m_clock ? *m_clock : SystemVideoClock();
}

// Cut to 32 bits, so the count wraps after about 49.7 days.
uint32_t VideoPlayer::NowMilliseconds() const
{
    return uint32_t(Clock().NowMicroseconds() / 1000u);
}

uint32_t VideoPlayer::GetFrameNumber() const
{
    if (m_bink)
        return m_bink->frameNum;
    return m_stream ? m_stream->FrameNumber() : 0;
}

// A window and a callback exclude each other: setting one clears the other, so a notice goes to
// one receiver at most.
void VideoPlayer::SetNotifyWindow(int32_t window, int32_t value)
{
    m_notifyWindow = window;
    m_notifyValue = value;
    m_callback = nullptr;
    m_callbackUser = nullptr;
}

void VideoPlayer::SetNotifyCallback(VideoCallback callback, void* user)
{
    m_callback = callback;
    m_callbackUser = user;
    m_notifyWindow = 0;
    m_notifyValue = 0;
}

void VideoPlayer::SetTargetRect(const RECT* rect)
{
    m_hasTargetRect = rect != nullptr;
    m_targetRect = rect ? *rect : RECT{0, 0, 0, 0};
}

// The record lives on this call's stack, so a receiver has to copy what it wants to keep.
void VideoPlayer::Notify(int32_t code, int32_t a, int32_t b)
{
    VideoNotification record;
    record.code = code;
    record.a = a;
    record.b = b;
    if (m_notifyWindow != 0 && g_gui)
        g_gui->SendMessageByIndex(m_notifyWindow, VIDEO_GUI_MESSAGE, code, reinterpret_cast<intptr_t>(&record));
    if (m_callback)
        m_callback(m_callbackUser, code, &record);
}

void VideoPlayer::ShowDeviceCursor(bool show)
{
    if (m_drawContext)
        m_drawContext->ShowCursor(show);
}

void VideoPlayer::FireVideoComplete()
{
    FireScriptEvent(nullptr, m_requestedFile.GetText(), "Video Complete", 0);
}

// ---------------------------------------------------------------------------
// Play, stop, pause, keys

namespace {
// Shared by all players, not a setting of one.
bool s_namesOutsideTheGame = false;

// The decoders open the path themselves: it keeps to the game's folders as
// every name the file service opens does.
bool MayPlayName(const CString& path)
{
    return s_namesOutsideTheGame || !g_ioService || g_ioService->MayReadName(path.GetText());
}
} // namespace

void VideoPlayer::AllowNamesOutsideTheGame(bool allow)
{
    s_namesOutsideTheGame = allow;
}

// Leaves the path untouched unless a file was found, so ResolveName can go on from the same name.
// The cast relies on the VIDEO_KIND_ values being equal to those of VideoFileKind.
int32_t VideoPlayer::ChooseFile(CString& path)
{
    if (!MayPlayName(path))
        return VIDEO_KIND_NONE;
    std::string chosen = path.GetText();
    VideoFileKind kind = ChooseVideoFile(chosen);
    if (kind != VIDEO_FILE_NONE)
        path = chosen.c_str();
    return int32_t(kind);
}

// Tries three names in order and stops at the first that has a file: the name as expanded, the
// name with the default language put in, and that last path after the kernel's language selection.
// On failure the path holds the last name tried.
int32_t VideoPlayer::ResolveName(const char* name, CString& path)
{
    path = Expand(name);
    // A name refused here ends the search at once; without this check ChooseFile's refusal would
    // look like a missing file and the fallbacks would be tried.
    if (!MayPlayName(path))
        return VIDEO_KIND_NONE;
    int32_t kind = ChooseFile(path);
    if (kind != VIDEO_KIND_NONE)
        return kind;
    path = Expand(WithDefaultLanguage(name).c_str());
    kind = ChooseFile(path);
    if (kind == VIDEO_KIND_NONE && g_kernel)
    {
        CString other = path;
        if (g_kernel->SelectLanguage(other, nullptr))
        {
            path = other;
            kind = ChooseFile(path);
        }
    }
    return kind;
}

// Returns true once the video is open and running. With bNoVideo set, or when nothing could be
// opened, "Video Complete" fires at once under the new name and the result is false, so a script
// that waits for the event is not left hanging.
bool VideoPlayer::Play(const char* name)
{
    if (!name)
        name = "";
    CString requested = FileNamePart(name);
    CString path;
    int32_t kind = ResolveName(name, path);
    LogTrace("VideoPlayer: Play\t('%s')", path.GetText());

    bool noVideo = g_kernel && g_kernel->GetIntVar("bNoVideo", nullptr) != 0;
    bool opened = false;
    if (!noVideo)
    {
        // The current video ends under its own name, and a new video
        // replaces it rather than letting it start over.
        EndVideo(false);
        m_paused = false;
    }
    // The names change only after the former video has ended, because FireVideoComplete reads
    // m_requestedFile.
    m_requestedFile = requested;
    m_expandedPath = path;
    m_expandedFile = FileNamePart(path.GetText());
    if (!noVideo)
    {
        m_kind = kind;
        if (kind == VIDEO_KIND_STREAM)
            opened = OpenStream();
        else if (kind == VIDEO_KIND_BINK)
            opened = OpenBink();
    }
    if (opened)
    {
        m_playing = true;
        m_paused = false;
        // Cleared at each successful start, restarts of a loop included, so whoever wants skipping
        // off has to set it again after Play.
        m_skipDisabled = false;
        // Taken after the opening, so the time spent loading does not count towards the skip
        // delay.
        m_startTime = NowMilliseconds();
        return true;
    }
    FireVideoComplete();
    return false;
}

void VideoPlayer::Stop()
{
    EndVideo(true);
}

// The common end of both kinds of video; a call while nothing plays does no more than log. With
// mayLoop and m_loop set the file starts over, and the stopped notice goes out only if that fails.
void VideoPlayer::EndVideo(bool mayLoop)
{
    LogTrace("VideoPlayer::Stop\t()");
    if (!m_playing)
        return;
    FireVideoComplete();
    // Has to be cleared before the restart below: Play calls EndVideo itself, and that inner call
    // must find nothing playing, or the event would fire twice for one ending.
    m_playing = false;
    ReleaseStream();
    CloseBink();
    if (mayLoop && m_loop)
    {
        // The same file starts over, every object made again.
        CString path = m_expandedPath;
        // Play sets the requested name from the path it is given, here the expanded one. The
        // original is put back, so later "Video Complete" events carry the name the video was
        // first asked for by.
        CString requested = m_requestedFile;
        bool again = Play(path.GetText());
        m_requestedFile = requested;
        if (again)
            return;
    }
    Notify(VIDEO_NOTIFY_STOPPED, 0, 0);
    if (!m_keepCursor)
        ShowDeviceCursor(true);
}

// Does nothing without a playing video or when the state would not change, so receivers get one
// notice per change. They are told before m_paused is updated; the record's last value carries the
// new state.
void VideoPlayer::SetPaused(bool paused)
{
    if (!m_playing || paused == m_paused)
        return;
    if (m_kind == VIDEO_KIND_STREAM && m_stream)
    {
        if (paused)
            m_stream->Stop();
        else
            m_stream->Run();
    }
    else if (m_kind == VIDEO_KIND_BINK && m_bink)
        BinkPause(m_bink, paused ? 1 : 0);
    Notify(VIDEO_NOTIFY_PAUSED, 0, paused ? 1 : 0);
    m_paused = paused;
}

// Only pauses; playback goes on when SetPaused(false) is called.
void VideoPlayer::DeviceLost()
{
    SetPaused(true);
}

void VideoPlayer::CheckInput()
{
    // A looping video ignores the keys, since Stop would only start it over.
    if (m_loop || m_skipDisabled)
        return;
    // With a delay of 500 and a start at 1000, keys count from 1500 on.
    if (int64_t(NowMilliseconds()) - int64_t(m_startTime) < int64_t(m_skipDelay))
        return;
    if (!g_input)
        return;
    for (int32_t key : VIDEO_SKIP_KEYS)
        if (g_input->IsKeyDown(key, false, true))
        {
            if (m_keysPause)
                SetPaused(!m_paused);
            else
                Stop();
            // One key per call is enough: with two held, a second SetPaused would undo the first,
            // and after Stop the video may be gone or replaced.
            return;
        }
}

// ---------------------------------------------------------------------------
// Streamed videos

bool VideoPlayer::OpenStream()
{
    // Whatever is left of an earlier stream goes first, so each failure below can end with the
    // same full release and leave nothing half open.
    ReleaseStream();
    m_streamFrameCopied = false;
    auto fail = [this](const char* message) {
        LogTrace("%s", message);
        ReleaseStream();
        return false;
    };
    if (!m_device)
        return fail("VideoPlayer error: pAMStream == null");
    m_stream = std::make_unique<VideoStream>(&Clock());
    if (!m_stream->Open(m_expandedPath.GetText()))
    {
        LogTrace("VideoPlayer error: Can't load\tvideo file '%s'", m_expandedPath.GetText());
        ReleaseStream();
        return false;
    }
    VideoStreamFormat format;
    if (!m_stream->GetFormat(format) || format.width <= 0 || format.height <= 0)
        return fail("VideoPlayer error: Get stream\tformat failed");
    if (!m_stream->CreateSurface(D3DFMT_X8R8G8B8))
        return fail("VideoPlayer error: Can't create surface for video\timaging");
    if (format.hasAudio)
    {
        // Without an output the video plays silently.
        std::string error;
        m_streamSound = VideoSoundOutput::Open(SoundDevice(), error);
        m_stream->SetAudioSink(m_streamSound.get());
    }
    m_videoWidth = format.width;
    m_videoHeight = format.height;
    // The part of the texture the picture fills. The texture's sides come from VideoTextureSide
    // and may be larger than the video.
    m_sampleRect = RECT{0, 0, format.width, format.height};

    RECT client = {0, 0, 0, 0};
    if (m_drawContext)
        m_drawContext->GetScreenRect(client);
    // A target rectangle (a window's place on the screen) holds the whole
    // picture; without one the picture fits the client area.
    VideoFit fit = m_hasTargetRect ? FitVideoInside(m_targetRect, format.width, format.height)
                                   : FitVideo(client.right - client.left, client.bottom - client.top, format.width,
                                              format.height);

    // The texture takes the render target's format. GetRenderTarget adds a reference, which is
    // given back as soon as the description has been read.
    IDirect3DSurface9* target = nullptr;
    D3DSURFACE_DESC desc = {};
    bool haveTarget = SUCCEEDED(m_device->GetRenderTarget(0, &target)) && target && SUCCEEDED(target->GetDesc(&desc));
    ReleaseVideoRef(target);
    if (!haveTarget)
        return fail("VideoPlayer error: Can't get render target");
    if (!CreateStreamTexture(desc.Format))
        return fail("VideoPlayer error: Can't create texture");

    // The quad samples only the filled part: if a 640x480 video sits in a 1024x512 texture, u is
    // 0.625 and v is 0.9375.
    float u = float(format.width) / float(m_textureWidth);
    float v = float(format.height) / float(m_textureHeight);
    // Position and texture coordinates in triangle strip order: top left, bottom left, top right,
    // bottom right. DrawStreamQuad sends them as two triangles.
    const float corners[4][4] = {
        {float(fit.x), float(fit.y), 0.0f, 0.0f},
        {float(fit.x), float(fit.y + fit.height), 0.0f, v},
        {float(fit.x + fit.width), float(fit.y), u, 0.0f},
        {float(fit.x + fit.width), float(fit.y + fit.height), u, v},
    };
    for (int i = 0; i < 4; ++i)
    {
        m_quad[i][0] = corners[i][0];
        m_quad[i][1] = corners[i][1];
        m_quad[i][2] = 1.0f;
        m_quad[i][3] = 1.0f;
        m_quad[i][4] = corners[i][2];
        m_quad[i][5] = corners[i][3];
    }

    // Without its surface the frame is drawn filtered: the same picture. In
    // a target rectangle the surface holds the picture alone, so what the
    // frame drew around it stays.
    if (m_stretchOnProcessor && m_ownsScreen && (fit.width != format.width || fit.height != format.height))
        PrepareStretch(RECT{fit.x, fit.y, fit.x + fit.width, fit.y + fit.height}, desc.Format,
                       m_hasTargetRect ? 0 : client.right - client.left,
                       m_hasTargetRect ? 0 : client.bottom - client.top, desc.Width, desc.Height);

    // With a target rectangle only that area is cleared, so the rest of the screen keeps what was
    // drawn there.
    if (m_hasTargetRect)
    {
        const D3DRECT area = {m_targetRect.left, m_targetRect.top, m_targetRect.right, m_targetRect.bottom};
        m_device->Clear(1, &area, D3DCLEAR_TARGET, 0, 1.0f, 0);
    }
    else
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Playback starts last, when the texture, the quad and the stretch surface are in place.
    if (!m_stream->Run())
        return fail("VideoPlayer error: Can't run media");
    return true;
}

// A texture of the same size and format is kept. The managed pool lets the processor lock it
// directly while Direct3D takes care of the upload.
bool VideoPlayer::CreateStreamTexture(D3DFORMAT format)
{
    int32_t width = int32_t(VideoTextureSide(uint32_t(m_videoWidth)));
    int32_t height = int32_t(VideoTextureSide(uint32_t(m_videoHeight)));
    if (m_texture)
    {
        D3DSURFACE_DESC desc = {};
        if (SUCCEEDED(m_texture->GetLevelDesc(0, &desc)) && int32_t(desc.Width) == width &&
            int32_t(desc.Height) == height && desc.Format == format)
            return true;
        ReleaseVideoRef(m_texture);
    }
    if (FAILED(m_device->CreateTexture(UINT(width), UINT(height), 1, 0, format, D3DPOOL_MANAGED, &m_texture,
                                       nullptr)) ||
        !m_texture)
    {
        m_texture = nullptr;
        return false;
    }
    m_textureWidth = width;
    m_textureHeight = height;
    return true;
}

// May be called at any time, also twice. The stream is stopped before anything goes, and it is
// destroyed before the sound output because it holds a bare pointer to that output as its audio
// sink.
void VideoPlayer::ReleaseStream()
{
    if (m_stream)
        m_stream->Stop();
    ReleaseVideoRef(m_texture);
    ReleaseStretch();
    m_stream.reset();
    m_streamSound.reset();
}

// Sets up scaling on the processor. False leaves no stretch surface, and DrawStreamQuad then draws
// the texture filtered instead.
bool VideoPlayer::PrepareStretch(const RECT& place, D3DFORMAT format, int32_t screenWidth, int32_t screenHeight,
                                 uint32_t targetWidth, uint32_t targetHeight)
{
    ReleaseStretch();
    int32_t width = place.right - place.left;
    int32_t height = place.bottom - place.top;
    auto stretch = std::make_unique<PictureStretch>();
    if (!stretch->Prepare(m_videoWidth, m_videoHeight, m_textureWidth, m_textureHeight, width, height))
        return false;
    // On a 32-bit target of the screen's size the surface is the whole
    // screen, the picture in its place and the bars around it.
    bool covers = (format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8) && screenWidth > 0 &&
                  screenHeight > 0 && uint32_t(screenWidth) == targetWidth &&
                  uint32_t(screenHeight) == targetHeight && place.left >= 0 && place.top >= 0 &&
                  place.right <= screenWidth && place.bottom <= screenHeight;
    UINT surfaceWidth = UINT(covers ? screenWidth : width);
    UINT surfaceHeight = UINT(covers ? screenHeight : height);
    if (FAILED(m_device->CreateOffscreenPlainSurface(surfaceWidth, surfaceHeight, format, D3DPOOL_DEFAULT,
                                                     &m_stretchSurface, nullptr)) ||
        !m_stretchSurface)
    {
        m_stretchSurface = nullptr;
        return false;
    }
    // Kept only now that the surface exists, so m_stretch and m_stretchSurface are present or
    // absent together.
    m_stretch = std::move(stretch);
    m_stretchCovers = covers;
    // m_stretchPlace is where the surface lands on the target, m_picturePlace where the picture
    // lies inside the surface. A 640x480 video on a covered 1280x1024 screen has the surface at
    // {0, 0, 1280, 1024} and the picture at {0, 32, 1280, 992}. Without covering, the surface is
    // 1280x960, the picture starts at 0, 0 in it and the surface lands at {0, 32, 1280, 992}.
    m_stretchPlace = covers ? RECT{0, 0, screenWidth, screenHeight} : place;
    m_picturePlace = covers ? place : RECT{0, 0, width, height};
    m_barsFilled = false;
    return true;
}

void VideoPlayer::ReleaseStretch()
{
    ReleaseVideoRef(m_stretchSurface);
    m_stretch.reset();
    m_stretchFrameCopied = false;
    m_stretchCovers = false;
    m_barsFilled = false;
}

void VideoPlayer::StretchStreamFrame()
{
    // From the stream's copy of the frame (the same pixels the texture
    // takes) into the surface, which its unlock uploads: the picture's
    // place, or the whole surface when its bars take a new colour.
    const uint8_t* from = nullptr;
    int pitch = 0;
    if (!m_stream || !m_stretchSurface || !m_stream->LockSurface(from, pitch))
        return;
    // The bars stay in the surface from one frame to the next, so they are written only the first
    // time and when their colour changes.
    bool bars = m_stretchCovers && (!m_barsFilled || m_barsColor != m_barColor);
    D3DLOCKED_RECT to = {};
    // A lock of the picture's rectangle returns a pointer to its first pixel, a lock of the whole
    // surface one to the surface's corner. That is why only the bars branch moves the pointer
    // below.
    if (FAILED(m_stretchSurface->LockRect(&to, bars ? nullptr : &m_picturePlace, 0)))
        return;
    auto* bits = static_cast<uint8_t*>(to.pBits);
    if (bars)
    {
        const int32_t width = m_stretchPlace.right - m_stretchPlace.left;
        const int32_t height = m_stretchPlace.bottom - m_stretchPlace.top;
        for (int32_t y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(bits + ptrdiff_t(y) * to.Pitch);
            bool across = y < m_picturePlace.top || y >= m_picturePlace.bottom;
            for (int32_t x = 0; x < width; ++x)
                if (across || x < m_picturePlace.left || x >= m_picturePlace.right)
                    row[x] = m_barColor;
        }
        // From the surface's corner to the picture's, four bytes a pixel: with top 32, left 0 and
        // a pitch of 5120 that is 163840 bytes.
        bits += ptrdiff_t(m_picturePlace.top) * to.Pitch + ptrdiff_t(m_picturePlace.left) * 4;
        m_barsFilled = true;
        m_barsColor = m_barColor;
    }
    m_stretch->Run(from, pitch, bits, to.Pitch);
    m_stretchSurface->UnlockRect();
    m_stretchFrameCopied = true;
}

// Copies the frame on demand, since UpdateStream leaves the texture alone while it stretches. The
// player keeps ownership, and the pointer ends with ReleaseStream.
IDirect3DTexture9* VideoPlayer::GetStreamTexture()
{
    if (m_texture && m_stream && !m_streamFrameCopied)
        CopyStreamFrame();
    return m_texture;
}

// False when the target cannot be had or refuses the copy; the caller then gives up stretching.
// Source and destination have the same size, so no filter is needed.
bool VideoPlayer::CopyStretchedFrame()
{
    IDirect3DSurface9* target = nullptr;
    if (FAILED(m_device->GetRenderTarget(0, &target)) || !target)
        return false;
    // Something drawn in the frame before the video shows in the bars: only
    // the picture is copied over it.
    bool whole = !m_stretchCovers || D3DClearWaitsFor(m_device, target);
    // When the surface covers the screen its coordinates are those of the screen, so
    // m_picturePlace serves as both source and destination.
    bool copied = SUCCEEDED(m_device->StretchRect(m_stretchSurface, whole ? nullptr : &m_picturePlace, target,
                                                  whole ? &m_stretchPlace : &m_picturePlace, D3DTEXF_NONE));
    ReleaseVideoRef(target);
    return copied;
}

void VideoPlayer::CopyStreamFrame()
{
    // The decoder's picture goes straight into the lock of the video's
    // rectangle, which is all the unlock uploads.
    if (!m_texture)
        return;
    D3DLOCKED_RECT locked = {};
    if (FAILED(m_texture->LockRect(0, &locked, &m_sampleRect, 0)))
        return;
    bool copied = m_stream->CopyFrame(static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    m_texture->UnlockRect(0);
    // A failed copy leaves the flag false, so the next call tries again.
    m_streamFrameCopied = copied;
}

void VideoPlayer::DrawStreamQuad()
{
    if (!m_drawContext || !m_texture)
        return;
    if (m_stretchSurface && m_stretchFrameCopied)
    {
        if (CopyStretchedFrame())
            return;
        // A target the copy cannot reach: drawn filtered from now on.
        ReleaseStretch();
    }
    // After a failed stretch the texture has not seen this frame yet, so it is filled here before
    // it is drawn.
    if (!m_streamFrameCopied)
        CopyStreamFrame();
    m_techniqueId = m_drawContext->BeginTechnique("video", m_techniqueId);
    m_drawContext->SetVertexDeclById(1);
    m_device->SetTexture(0, m_texture);
    m_drawContext->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, m_quad, sizeof m_quad[0]);
    // The service's record of stage 0 never saw the texture: the device
    // lets go of it again, so the two agree.
    m_device->SetTexture(0, nullptr);
    m_techniqueId = m_drawContext->EndTechnique("video", m_techniqueId);
}

// Advances the stream by one step unless paused, then draws if the player owns the screen.
// Otherwise the frame is only copied, for a caller that draws the texture itself. A paused video
// is still drawn at each call.
void VideoPlayer::UpdateStream()
{
    if (!m_playing || m_kind != VIDEO_KIND_STREAM || !m_stream)
        return;
    if (!m_paused)
    {
        if (m_stream->Update() != VideoStreamResult::Ok)
        {
            // The end of the stream, a damaged file or a failed read: the
            // video ends as at its end.
            Stop();
            return;
        }
        // m_shown counts the frames taken from the video, m_presented those put on the screen.
        // Both copy flags fall together because texture and stretch surface now hold the former
        // frame.
        ++m_shown;
        m_streamFrameCopied = false;
        m_stretchFrameCopied = false;
    }
    // The texture keeps the frame while the video is paused. A stretched
    // frame comes from the stream's own copy: the texture takes it only
    // when it is asked for.
    const bool stretch = m_ownsScreen && m_stretchSurface;
    if (!m_streamFrameCopied && !stretch)
        CopyStreamFrame();
    if (m_ownsScreen)
    {
        if (!m_keepCursor)
            ShowDeviceCursor(false);
        if (stretch && !m_stretchFrameCopied)
            StretchStreamFrame();
        DrawStreamQuad();
        ++m_presented;
    }
    // Pausing comes after the drawing, so the held frame is on the screen. If the video is resumed
    // while the flag is set, it moves on one step and pauses again.
    if (m_holdFirstFrame && !m_paused)
        SetPaused(true);
}

// ---------------------------------------------------------------------------
// Plane videos

bool VideoPlayer::OpenBink()
{
    PlaneDeviceObjects& objects = PlaneObjects();
    if (!objects.soundSetUp)
    {
        // Set before the attempt, so a failure is logged once and not repeated for later videos.
        objects.soundSetUp = true;
        if (!BinkSetSoundSystem(BinkOpenDirectSound, reinterpret_cast<uintptr_t>(SoundDevice())))
            LogTrace("Video\twarning: BinkSoundUseDirectSound failed. Bink error: '%s'", BinkGetError());
        BinkSetIOSize(kBinkIoSize);
    }
    CloseBink();
    m_bink = BinkOpen(m_expandedPath.GetText(), kBinkOpenFlags);
    // If the path does not open, the kernel's language selection gets one more try; m_expandedPath
    // keeps the first path.
    if (!m_bink && g_kernel)
    {
        CString path = m_expandedPath;
        if (g_kernel->SelectLanguage(path, nullptr))
            m_bink = BinkOpen(path.GetText(), kBinkOpenFlags);
    }
    if (!m_bink)
    {
        LogTrace("VideoPlayer error: BinkOpen ('%s') failed. Bink error: '%s'", m_expandedPath.GetText(),
                 BinkGetError());
        return false;
    }

    bool soundOn = true;
    float volume = 1.0f;
    IDirectSound8* device = nullptr;
    // Without a sound link the volume is full, with sound switched off it is zero. The library
    // counts full volume as 32768, so 0.5 is passed as 16384.
    if (QuerySound(soundOn, volume, device))
        volume = soundOn ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    else
        volume = 1.0f;
    BinkSetVolume(m_bink, 0, int32_t(volume * 32768.0f));

    RECT target = m_hasTargetRect ? m_targetRect : RECT{0, 0, 0, 0};
    if (!m_hasTargetRect && m_drawContext)
        m_drawContext->GetScreenRect(target);
    m_videoWidth = int32_t(m_bink->width);
    m_videoHeight = int32_t(m_bink->height);
    m_placement = m_hasTargetRect ? PlaceVideoInside(target, m_videoWidth, m_videoHeight)
                                  : PlaceVideo(target, m_videoWidth, m_videoHeight);

    if (!CreateBinkShaders())
    {
        LogTrace("VideoPlayer error: Create\tBink shaders failed");
        CloseBink();
        return false;
    }
    // Has to come before CreateBinkTextures, which takes the plane sizes, the number of sets and
    // the alpha flag from m_buffers.
    BinkGetFrameBuffersInfo(m_bink, &m_buffers);
    if (!CreateBinkTextures())
    {
        ReleaseBinkShaders();
        LogTrace("VideoPlayer error: Create\tBink textures failed");
        CloseBink();
        return false;
    }
    return true;
}

// All or nothing: either the declaration and both programs exist on return, or none of them do. A
// complete set from an earlier video is used again.
bool VideoPlayer::CreateBinkShaders()
{
    if (!m_device)
        return false;
    PlaneDeviceObjects& objects = PlaneObjects();
    if (objects.declaration && objects.opaque && objects.alpha)
        return true;
    ReleaseBinkShaders();
    if (FAILED(m_device->CreateVertexDeclaration(kPlaneDeclaration, &objects.declaration)))
        objects.declaration = nullptr;
    if (objects.declaration)
    {
        objects.opaque = CompilePlaneProgram(m_device, false);
        objects.alpha = CompilePlaneProgram(m_device, true);
    }
    if (objects.declaration && objects.opaque && objects.alpha)
        return true;
    ReleaseBinkShaders();
    return false;
}

void VideoPlayer::ReleaseBinkShaders()
{
    PlaneDeviceObjects& objects = PlaneObjects();
    ReleaseVideoRef(objects.declaration);
    ReleaseVideoRef(objects.opaque);
    ReleaseVideoRef(objects.alpha);
}

// Makes two groups of textures: in system memory one per plane and buffer set, which the decoder
// writes into, and in video memory one per plane, which DrawBink samples. Any failure releases
// what was made.
bool VideoPlayer::CreateBinkTextures()
{
    // The count indexes fixed arrays, so it is checked before any use.
    if (!m_device || m_buffers.setCount <= 0 || m_buffers.setCount > kBinkBufferSets)
        return false;
    // Alpha is the last plane, so its index is also the number of planes without it. The loops
    // over planes here and below depend on that order.
    int planes = m_buffers.hasAlpha ? BINK_PLANE_COUNT : BINK_PLANE_A;
    for (int set = 0; set < m_buffers.setCount; ++set)
        for (int plane = 0; plane < planes; ++plane)
        {
            UINT width = IsLumaPlane(plane) ? m_buffers.lumaWidth : m_buffers.chromaWidth;
            UINT height = IsLumaPlane(plane) ? m_buffers.lumaHeight : m_buffers.chromaHeight;
            IDirect3DTexture9*& texture = m_planeTextures[set][plane];
            D3DLOCKED_RECT locked = {};
            if (FAILED(m_device->CreateTexture(width, height, 1, 0, D3DFMT_A8, D3DPOOL_SYSTEMMEM, &texture, nullptr)) ||
                !texture || FAILED(texture->LockRect(0, &locked, nullptr, 0)))
            {
                ReleaseBinkTextures();
                return false;
            }
            BinkPlaneBuffer& buffer = m_buffers.sets[set].planes[plane];
            buffer.texture = texture;
            buffer.address = static_cast<uint8_t*>(locked.pBits);
            buffer.pitch = uint32_t(locked.Pitch);
            texture->UnlockRect(0);
        }
    for (int plane = 0; plane < planes; ++plane)
    {
        UINT width = IsLumaPlane(plane) ? m_buffers.lumaWidth : m_buffers.chromaWidth;
        UINT height = IsLumaPlane(plane) ? m_buffers.lumaHeight : m_buffers.chromaHeight;
        if (FAILED(m_device->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_DEFAULT,
                                           &m_drawTextures[plane], nullptr)) ||
            !m_drawTextures[plane])
        {
            m_drawTextures[plane] = nullptr;
            ReleaseBinkTextures();
            return false;
        }
    }
    return true;
}

// The buffer records are reset along with the textures, so no address or pointer to a released
// texture stays in them.
void VideoPlayer::ReleaseBinkTextures()
{
    for (auto& set : m_planeTextures)
        for (IDirect3DTexture9*& texture : set)
            ReleaseVideoRef(texture);
    for (IDirect3DTexture9*& texture : m_drawTextures)
        ReleaseVideoRef(texture);
    for (BinkBufferSet& set : m_buffers.sets)
        for (BinkPlaneBuffer& plane : set.planes)
            plane = BinkPlaneBuffer{};
}

// Locks the planes of all sets and refreshes their addresses and pitches, since a lock may return
// others than the time before.
bool VideoPlayer::LockBinkTextures()
{
    int planes = m_buffers.hasAlpha ? BINK_PLANE_COUNT : BINK_PLANE_A;
    bool ok = true;
    for (int set = 0; set < m_buffers.setCount; ++set)
        for (int plane = 0; plane < planes; ++plane)
        {
            BinkPlaneBuffer& buffer = m_buffers.sets[set].planes[plane];
            IDirect3DTexture9* texture = m_planeTextures[set][plane];
            D3DLOCKED_RECT locked = {};
            // For the current set the lock does not mark the whole texture as changed; the
            // rectangles the decoder reports are added after decoding, which keeps the upload
            // small.
            DWORD flags = set == m_buffers.currentSet ? D3DLOCK_NO_DIRTY_UPDATE : D3DLOCK_NOSYSLOCK;
            if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, flags)))
            {
                // The null address tells UnlockAndUpdateBinkTextures that this plane was not
                // locked and must not be unlocked.
                buffer.address = nullptr;
                ok = false;
                continue;
            }
            buffer.address = static_cast<uint8_t*>(locked.pBits);
            buffer.pitch = uint32_t(locked.Pitch);
        }
    return ok;
}

void VideoPlayer::UnlockAndUpdateBinkTextures()
{
    int planes = m_buffers.hasAlpha ? BINK_PLANE_COUNT : BINK_PLANE_A;
    for (int set = 0; set < m_buffers.setCount; ++set)
        for (int plane = 0; plane < planes; ++plane)
            if (m_planeTextures[set][plane] && m_buffers.sets[set].planes[plane].address)
                m_planeTextures[set][plane]->UnlockRect(0);
    // The unlocking above has to come first, as UpdateTexture cannot copy from a locked texture.
    // With no changed rectangles the video memory textures simply keep the last picture.
    int count = BinkGetRects(m_bink, 0);
    if (count <= 0)
        return;
    IDirect3DTexture9* const* current = m_planeTextures[m_buffers.currentSet];
    for (int i = 0; i < count; ++i)
    {
        const RECT& rect = m_bink->rects[i];
        // The chroma planes have half the resolution each way: {16, 32, 64, 96} in luma is {8, 16,
        // 32, 48} in chroma.
        RECT half = {rect.left / 2, rect.top / 2, rect.right / 2, rect.bottom / 2};
        for (int plane = 0; plane < planes; ++plane)
            if (current[plane])
                current[plane]->AddDirtyRect(IsLumaPlane(plane) ? &rect : &half);
    }
    // UpdateTexture copies only the areas marked as changed.
    for (int plane = 0; plane < planes; ++plane)
        if (current[plane] && m_drawTextures[plane])
            m_device->UpdateTexture(current[plane], m_drawTextures[plane]);
}

void VideoPlayer::DrawBink(float alpha, bool premultiply)
{
    PlaneDeviceObjects& objects = PlaneObjects();
    if (!m_drawContext || !m_device || !objects.declaration)
        return;
    // The program multiplies its result by the tint. At alpha 0.5 the tint is {1, 1, 1, 0.5}, or
    // 0.5 in all four parts when the colour has to be premultiplied for the blend.
    float c = premultiply ? alpha : 1.0f;
    const float tint[4] = {c, c, c, alpha};
    m_techniqueId = m_drawContext->BeginTechnique("bink_video", m_techniqueId);
    m_device->SetTexture(0, m_drawTextures[BINK_PLANE_Y]);
    m_device->SetTexture(1, m_drawTextures[BINK_PLANE_CR]);
    m_device->SetTexture(2, m_drawTextures[BINK_PLANE_CB]);
    m_device->SetPixelShaderConstantF(0, tint, 1);
    if (m_buffers.hasAlpha)
    {
        m_device->SetTexture(3, m_drawTextures[BINK_PLANE_A]);
        m_device->SetPixelShader(objects.alpha);
    }
    else
        m_device->SetPixelShader(objects.opaque);
    // Transformed vertices: no vertex program.
    m_drawContext->ClearVertexShader();
    m_device->SetVertexDeclaration(objects.declaration);

    // Direct3D 9 puts pixel centres on whole coordinates, so the corners move by half a pixel to
    // line texels up with pixels. For 640x480 at scale 2 and offset 32, x runs from -0.5 to 1279.5
    // and y from 31.5 to 991.5.
    float x0 = m_placement.offsetX - 0.5f;
    float y0 = m_placement.offsetY - 0.5f;
    float x1 = m_placement.offsetX + float(m_videoWidth) * m_placement.scaleX - 0.5f;
    float y1 = m_placement.offsetY + float(m_videoHeight) * m_placement.scaleY - 0.5f;
    // The planes can be larger than the picture, so the coordinates stop at the picture's edge.
    // The lower bound of 1 prevents a division by zero.
    float lu = float(m_videoWidth) / float(std::max(1u, m_buffers.lumaWidth));
    float lv = float(m_videoHeight) / float(std::max(1u, m_buffers.lumaHeight));
    float cu = float(m_videoWidth) * 0.5f / float(std::max(1u, m_buffers.chromaWidth));
    float cv = float(m_videoHeight) * 0.5f / float(std::max(1u, m_buffers.chromaHeight));
    const float quad[4][8] = {
        {x0, y0, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {x1, y0, 0.0f, 1.0f, lu, 0.0f, cu, 0.0f},
        {x0, y1, 0.0f, 1.0f, 0.0f, lv, 0.0f, cv},
        {x1, y1, 0.0f, 1.0f, lu, lv, cu, cv},
    };
    m_drawContext->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    // Bound on the device alone, so unbound there: the service's record of
    // these stages never changed.
    for (DWORD stage = 0; stage < 4; ++stage)
        m_device->SetTexture(stage, nullptr);
    m_techniqueId = m_drawContext->EndTechnique("bink_video", m_techniqueId);
    // Through the service, so its record of the bound program agrees.
    m_drawContext->ClearPixelShader();
}

void VideoPlayer::FrameBink()
{
    // Checked again after CheckInput, which may just have stopped the video and closed it.
    if (!m_playing || !m_bink)
        return;
    // BinkWait returns zero when the next frame is due.
    bool decode = BinkWait(m_bink) == 0;
    if (m_holdFirstFrame && m_bink->frameNum > 0)
        decode = false;
    if (decode)
    {
        // Lock, register, decode and unlock have to stay in this order: the decoder writes to the
        // addresses registered here, and they hold only while the textures are locked.
        LockBinkTextures();
        BinkRegisterFrameBuffers(m_bink, &m_buffers);
        BinkDoFrame(m_bink);
        // Frames that are already late are decoded but not shown, all within the same lock;
        // m_shown counts the whole run as one.
        while (BinkShouldSkip(m_bink))
        {
            BinkNextFrame(m_bink);
            BinkDoFrame(m_bink);
        }
        UnlockAndUpdateBinkTextures();
        ++m_shown;
    }
    // Inside someone else's frame the picture is drawn at each call, new or not, because that
    // frame is built afresh. A player that owns the screen presents only when there is a new
    // picture.
    if (!m_ownsScreen)
        DrawBink(1.0f, false);
    else if (decode && m_drawContext)
    {
        m_drawContext->BeginBlackFrame();
        DrawBink(1.0f, false);
        m_drawContext->EndAndPresentFrame();
        ++m_presented;
    }
    if (m_bink->frameNum < m_bink->frames)
    {
        // Gives up the processor for a moment when no frame was due, and also at each sixteenth
        // frame, such as 32 or 48, so a video that is always busy decoding still yields.
        if (!decode || m_bink->frameNum % 16 == 0)
            Sleep(1);
        if (decode)
            BinkNextFrame(m_bink);
    }
    else
        Stop();
}

// False means there was no plane video to update. The call in which the video ends still returns
// true.
bool VideoPlayer::UpdateBink()
{
    if (!m_bink)
        return false;
    CheckInput();
    FrameBink();
    return true;
}

// Without an open plane video this returns at once, so EndVideo can call it for streamed videos
// too.
void VideoPlayer::CloseBink()
{
    if (!m_bink)
        return;
    // Both branches release the same objects; only with a device and a draw context is there a
    // drawing state to restore, and that happens after the programs are gone.
    if (m_device && m_drawContext)
    {
        ReleaseBinkTextures();
        ReleaseBinkShaders();
        m_drawContext->RestoreAfterPlaneVideo();
    }
    else
    {
        ReleaseBinkTextures();
        ReleaseBinkShaders();
    }
    BinkClose(m_bink);
    m_bink = nullptr;
}
