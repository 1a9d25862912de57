#pragma once
// What the world-map HUD ("WorldMapInterface") reaches of the game: the
// minimap picture its window 1101 shows, the fog mode setting and the
// core's fog mode (the minimap's display mode), the map camera that the
// minimap and the town arrows move, and the world map's skill use.
//
// The core owns CoreWorldMapHud and installs it when it is made, so the
// game's HUD always acts; a tool or test may install its own in its place.

#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRVCORE;

class WorldMapHudServices
{
public:
    virtual ~WorldMapHudServices() = default;
    // What the minimap window 1101 is bound to (message 64).
    virtual intptr_t GetMinimap() = 0;
    // The fog mode setting (0 or 1 when sound) and the core's fog mode.
    virtual int32_t GetFogSetting() = 0;
    virtual void SetFogSetting(int32_t value) = 0;
    virtual int32_t GetFogMode() = 0;
    virtual void SetFogMode(int32_t mode) = 0;
    virtual void UpdateFog() = 0;
    // The map camera controller: whether it is locked, and a new target
    // (the controller is marked as moved and applies its transform).
    virtual bool IsCameraLocked() = 0;
    virtual void SetCameraTarget(float x, float y, float z) = 0;
    // Centres the map on the town.
    virtual void CentreOnTown(const ZPUID& town) = 0;
};

WorldMapHudServices* GetWorldMapHudServices();
void SetWorldMapHudServices(WorldMapHudServices* services);

// The fog mode setting "MinimapFogMode": 0 shows the player's land on the
// minimap (fog mode 3), 1 the plain map (fog mode 2).
int32_t GetMinimapFogSetting();
void SetMinimapFogSetting(int32_t value);

class CoreWorldMapHud final : public WorldMapHudServices
{
public:
    explicit CoreWorldMapHud(GMMRVCORE& owner) : core(owner) {}
    CoreWorldMapHud(const CoreWorldMapHud&) = delete;
    CoreWorldMapHud& operator=(const CoreWorldMapHud&) = delete;

    intptr_t GetMinimap() override;
    int32_t GetFogSetting() override;
    void SetFogSetting(int32_t value) override;
    int32_t GetFogMode() override;
    void SetFogMode(int32_t mode) override;
    void UpdateFog() override;
    // Locked without a map camera, while the core keeps the camera from the
    // player and while a scripted move holds it.
    bool IsCameraLocked() override;
    void SetCameraTarget(float x, float y, float z) override;
    // The camera over the town's hex; the minimap redrawn.
    void CentreOnTown(const ZPUID& town) override;

private:
    GMMRVCORE& core;
    // The minimap picture's id as message 64 takes it (by address).
    ZPUID minimapPicture;
};
