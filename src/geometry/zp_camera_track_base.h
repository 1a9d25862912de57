#pragma once
// ZPCameraTrackBase: the camera-track interface. Scene objects of kind 17
// answer it for GetInterface("cameratrack"); the geometry frame advances every
// listed track through it, and movie objects start and stop their tracks.

#include "kernel/math/zp_vector.h"

#include <cstdint>

struct Quaternion;

class ZPCameraTrackBase
{
public:
    virtual ~ZPCameraTrackBase() = default;
    virtual uint32_t GetKeyCount() = 0;
    virtual void AddKey(const Quaternion& rotation, const Vector3& position, float fov) = 0;
    // False, with the outputs untouched, for an index not below the count.
    virtual bool GetKey(uint32_t index, Quaternion& rotation, Vector3& position, float& fov) = 0;
    virtual bool IsPlaying() = 0;
    virtual void Play(bool on, bool loop) = 0;
    virtual void PlayReverse(bool on, bool loop, int32_t ignored) = 0;
    virtual void Resume(bool loop) = 0;
    virtual void Rewind() = 0;
    virtual bool LoadTrack(const char* fileName, int32_t recordIndex) = 0;
    // The file the keys came from (null when none) and its record index.
    virtual const char* GetTrackFile(int32_t& recordIndex) = 0;
    virtual void UpdateFps() = 0;
    virtual bool IsLooping() = 0;
    // One step of the flight by the frame time.
    virtual void ApplyToView(float timeStep) = 0;
};

constexpr const char* CAMERA_TRACK_INTERFACE = "cameratrack";
