#pragma once
// Fog lookup textures: shader drawing cannot use fixed-function fog, so the
// graphics service turns the fog render states into a 512 x 1 texture that
// maps distance (near to far plane) to fog colour and amount. Textures are
// cached by their fog parameters, most recently bound first, and dropped
// after ten frames without use.

#include <cstdint>
#include <vector>

class GENERAL_TEXTURE;

constexpr uint32_t FOG_TEXTURE_WIDTH = 512;
constexpr uint32_t FOG_TEXTURE_MAX_AGE = 10;

struct FogTextureKey
{
    uint32_t mode = 0; // 0 none, 1 exponential, 2 squared exponential, 3 linear
    uint32_t colour = 0;
    float start = 0.0f;
    float end = 1.0f;
    float density = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 1.0f;

    bool operator==(const FogTextureKey& other) const
    {
        return mode == other.mode && colour == other.colour && start == other.start && end == other.end &&
               density == other.density && nearPlane == other.nearPlane && farPlane == other.farPlane;
    }
};

struct FogTextureEntry
{
    GENERAL_TEXTURE* texture = nullptr;
    FogTextureKey key;
    uint32_t lastUse = 0;
};

// What the cache asks of the graphics service, and nothing more.
class FogTextureDevice
{
public:
    virtual ~FogTextureDevice() = default;
    // A new FOG_TEXTURE_WIDTH x 1 A8R8G8B8 texture with one level, held once;
    // null when it cannot be made.
    virtual GENERAL_TEXTURE* CreateFogTexture() = 0;
    // Binds a texture (null: none) to a stage through the service's records.
    virtual void BindTexture(GENERAL_TEXTURE* texture, uint32_t stage) = 0;
};

struct FogTextures
{
    std::vector<FogTextureEntry> entries;
    uint32_t frame = 0;
    // Textures made so far (for tools and tests).
    uint32_t created = 0;

    // Binds the texture of the key to the stage, moving it to the front and
    // making and filling it when the cache has none ready; false when it
    // could not be made or filled (the stage gets what there is).
    bool Bind(const FogTextureKey& key, uint32_t stage, FogTextureDevice& device);
    // The end of a frame: textures unused for FOG_TEXTURE_MAX_AGE frames go.
    void Age();
    // Lets go of every texture; the entries stay, to be made again.
    void Release();
};

// Texel i of count: ARGB for the distance near + i x (far - near) / count.
uint32_t FogTexel(const FogTextureKey& key, uint32_t index, uint32_t count);
