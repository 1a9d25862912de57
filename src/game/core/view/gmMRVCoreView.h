#pragma once
// The game core's view: everything of the game that draws or talks to the
// graphics device. It holds the minimap (its background, picture and land
// selection textures), the cursors and their textures, the minimap signs,
// the path arrows, the floating battle texts, the objectives panel, the
// turn-timer panel and what the unit bars read, and it is the core's one
// way to the graphics service: the loading screen and the screen fades, the
// videos, the render parameters, the device's state and the save thumbnail.
// The core owns one (GMMRVCORE::View()); nothing else in src/game/core
// includes a graphics or device header.
//
// Files: gmMRVCoreView.cpp (cursors, signs, device resources, the graphics
// service's calls, path arrows), gmMRVMinimap.cpp (the minimap picture),
// gmMRVMinimapFog.cpp (the minimap's land selection), gmMRVScreenTextures.cpp
// (the textures a screen keeps), gmMRVBattleBubbles, gmMRVObjectivesPanel,
// gmMRVTurnTimerHud, gmMRVOwnerIcon, zp_go_kvcharbar (the HUD pieces).

#include "game/core/view/gmMRVBattleBubbles.h"
#include "game/core/view/gmMRVObjectivesPanel.h"
#include "game/core/view/gmMRVTurnTimerHud.h"
#include "graphics/zp_global_settings.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <vector>

class CameraHost;
class CoreCameraHost;
class GENERAL_TEXTURE;
class GMMRVCORE;
class PathArrows;
class ZPHexmap;
class ZP_GRAPHICS;
struct VideoNotification;

// The graphics service, or null.
ZP_GRAPHICS* CoreGraphics();
// The graphics service the minimap draws with: the kernel's, else the
// process-wide one (a service started without the kernel's list).
ZP_GRAPHICS* MinimapGraphics();

// A cursor: its file, texture and hot spot.
struct MRVCURSOR
{
    CString file;
    GENERAL_TEXTURE* texture = nullptr;
    int32_t hotX = 0;
    int32_t hotY = 0;
};

constexpr uint32_t kCoreCursorCount = 23;

// What the minimap keeps between its frames: the background rendered once
// per turn and its pixels (kept to survive a device loss), the composed
// picture, the land selection, the redraw requests, the display mode and the
// signs drawn on it.
struct MinimapState
{
    int32_t minimapTurn = -1;
    // The background's pixels and the size they were read at.
    std::vector<uint8_t> minimapPixels;
    uint32_t minimapPixelsWidth = 0;
    uint32_t minimapPixelsHeight = 0;
    GENERAL_TEXTURE* minimapCopy = nullptr;
    GENERAL_TEXTURE* minimapFogTexture = nullptr;
    GENERAL_TEXTURE* minimapBackground = nullptr;
    GENERAL_TEXTURE* minimapTexture = nullptr;
    // Whether each texture holds what was drawn into it (a device loss or
    // reset clears the marks).
    bool minimapBackgroundValid = false;
    bool minimapTextureValid = false;
    bool minimapFogValid = false;
    bool drawingMinimap = false;
    // Full background renders (a restore from pixels is none).
    uint32_t minimapRenderCount = 0;
    int32_t minimap2Technique = -1;
    // The display mode 1, 2 or 3, switched by the world-map screen.
    int32_t minimapMode = 2;
    bool minimapRedraw = false;
    bool minimapBackgroundPending = false;
    bool minimapFogPending = false;
    int32_t blendTechnique = -1;
    // The signs of quests, towns and the active unit.
    GENERAL_TEXTURE* mapSigns[3] = {nullptr, nullptr, nullptr};
};

// What the unit bars read: the health-bar mode (the arena option
// "ShowHealthBar": 0 every bar at full strength, 1 the bars faded but the
// shown unit's, 2 no bars), the shown unit, and a switch that hides every
// bar.
struct UnitBarState
{
    int32_t healthBarMode = 0;
    ZPUID shownUnit;
    bool suppressBars = false;
};

class CoreView
{
public:
    explicit CoreView(GMMRVCORE& core);
    ~CoreView();
    CoreView(const CoreView&) = delete;
    CoreView& operator=(const CoreView&) = delete;

    // --- Cursors and signs (gmMRVCoreView.cpp) ---
    void LoadCursors();
    // An index at or above the cursor count changes nothing.
    void SetCursor(int32_t cursor);
    int32_t GetCurrentCursor() const { return currentCursor; }
    const MRVCURSOR& GetCursorRecord(uint32_t index) const;
    uint32_t GetCursorCount() const { return cursors.GetCount(); }
    // The cursors' textures released (the records and names stay).
    void ReleaseCursorTextures();
    void ShowCursor(bool show);
    void LoadMapSigns();
    void ReleaseMapSigns();
    // What the world-map and the battle camera reach of the game: the
    // window's cursor and buttons, the GUI, the core's cursors and notices.
    CameraHost* GetCameraHost() const;

    // --- The graphics service (gmMRVCoreView.cpp) ---
    // The GUI scale of a screen that is not 1280 x 1024.
    void InitDeviceResources();
    // The minimap's blend technique ("BlendSelectedArea") looked up.
    void LookUpMinimapBlend();
    // The ground projector the core keeps on the map (white light of
    // radius 12) made into ID, and taken away (ID cleared).
    void CreateProjector(ZPUID& id);
    void DeleteProjector(ZPUID& id);
    // The screen's height in pixels, the fallback without a device.
    int32_t GetScreenHeight(int32_t fallback) const;
    bool IsDeviceLost() const;
    // The render parameters kept while a town is open.
    void SaveRenderParams();
    void RestoreRenderParams();
    // The loading screen as the screen fade.
    void ShowLoadingScreen(float seconds);
    void HideLoadingScreen(float seconds);
    // The picture of the loading screen, from a resource key.
    void SetLoadingImage(const char* pictureKey);
    // Whether the fade-out has ended (always without a device).
    bool IsLoadingScreenShown() const;
    // The process's splash over the window (nothing without a device).
    void PaintSplash();
    // The seconds the running screen fade still takes (0 without one or
    // without a device).
    float GetScreenFadeTime() const;
    // False when the video cannot play (or there is no device).
    bool PlayVideo(const char* file, void (*callback)(void* user, int32_t code, const VideoNotification* record),
                   void* user);
    bool IsVideoActive() const;
    void SetVideoSkipDelay(int32_t milliseconds);
    // The screen as a save's thumbnail (".t").
    void SaveScreenThumbnail(const char* path);
    // The kernel's device events: a loss keeps the copy texture and the
    // saved pixels; a reset asks for everything again.
    void OnDeviceLost();
    void OnDeviceReset();
    // The scene model outlined in that colour (ARGB) in the next rendered
    // frame only; nothing without a geometry service.
    void HighlightObject(const ZPUID& model, uint32_t colour);

    // --- Path arrows (gmMRVCoreView.cpp) ---
    // The two path arrows, the world map's (0, type 2) and the arena's
    // (1, type 3), made at start and listed with the geometry service.
    void CreatePathArrows();
    void DeletePathArrows();
    PathArrows* GetPathArrows(uint32_t index) const;
    static PathArrows* GetPathArrowsById(const ZPUID& id);
    const ZPUID& GetPathArrowsId(uint32_t index) const { return pathArrows[index < 2 ? index : 0]; }
    void SetPathArrowsVisible(bool visible);

    // --- The HUD pieces ---
    // The texts rising over units: battle messages, the HUD's refusals.
    BattleBubbles& FloatingTexts() { return floatingTexts; }
    const BattleBubbles& FloatingTexts() const { return floatingTexts; }
    // The mission's objectives and their notice lines.
    ObjectivesPanel& Objectives() { return objectivesPanel; }
    const ObjectivesPanel& Objectives() const { return objectivesPanel; }
    // The turn-timer panel, its pause flag and the pause box.
    TurnTimerHud& TurnTimer();
    // The unit bars' mode and the unit they show.
    UnitBarState& Bars() { return bars; }
    const UnitBarState& Bars() const { return bars; }

    // --- Minimap (gmMRVMinimap.cpp) ---
    MinimapState& Minimap() { return minimap; }
    const MinimapState& Minimap() const { return minimap; }
    // Renders the background (once per turn) or restores it from the saved
    // pixels after a device loss.
    bool RenderMinimap();
    // Composes the minimap picture (game mode 2 unless forced).
    void UpdateMinimap(bool force);
    // The checks of the minimap's textures; forced they run in any mode.
    void CheckMinimapResources(bool force);
    // The end of the world-map and start-battle frame steps.
    void MinimapUpkeep();
    void ReleaseMinimapTextures(bool all);
    void RequestMinimapRedraw() { minimap.minimapRedraw = true; }
    // The background rendered now and the picture composed next.
    void RefreshMinimapBackground();
    // A new mission's map: the background is rendered anew.
    void ForgetMinimapTurn() { minimap.minimapTurn = -1; }
    int32_t GetMinimapMode() const { return minimap.minimapMode; }
    void SetMinimapMode(int32_t mode) { minimap.minimapMode = mode; }
    // The composed minimap picture's id (null before the first picture).
    ZPUID GetMinimapPicture() const;
    // A colour of floats as an ARGB word.
    static uint32_t MinimapColour(float r, float g, float b, float a);
    // A world point on a target of w x h over a map extent of W x H; false
    // (nothing to draw) when W or H truncates to 0.
    static bool MinimapPoint(float spanW, float spanH, int32_t w, int32_t h, float x, float z, int32_t& px,
                             int32_t& py);
    // The brightness of the camera's view on the minimap for the fade.
    static float MinimapUnfadeValue(float fade);
    bool IsDrawingMinimap() const { return minimap.drawingMinimap; }

    // --- The minimap's land selection (gmMRVMinimapFog.cpp) ---
    // The player's land in minimap mode 3.
    void UpdateFog();
    // Draws the land selection's outline into minimapFogTexture.
    void RenderMinimapFog();

private:
    bool RestoreMinimapBackground();
    bool RenderMinimapBackground(ZP_GRAPHICS& graphics);
    // The background's pixels through the copy texture; dropped when they
    // cannot be read.
    void BackUpMinimapPixels(ZP_GRAPHICS& graphics);
    bool ComposeMinimap(ZP_GRAPHICS& graphics);
    void DrawMinimapSigns(ZP_GRAPHICS& graphics, ZPHexmap& map, float spanW, float spanH, int32_t w, int32_t h);
    void DrawMinimapCameraView(ZP_GRAPHICS& graphics, float spanW, float spanH, int32_t w, int32_t h);

    GMMRVCORE& core;
    std::unique_ptr<CoreCameraHost> cameraHost;
    CDynamicArray<MRVCURSOR> cursors;
    int32_t currentCursor = 0;
    GLOBALSETTINGS savedRenderParams;
    ZPUID pathArrows[2];
    // The path arrows the view made; the geometry service lists them but
    // leaves them to their maker.
    std::unique_ptr<PathArrows> m_arrowObjects[2];
    BattleBubbles floatingTexts;
    ObjectivesPanel objectivesPanel;
    TurnTimerHud turnTimer;
    UnitBarState bars;
    MinimapState minimap;
};
