#pragma once
// The credits ("Credits"): plays the credits video, then fades back to the
// main menu.

#include "game/core/gmMRVInterface.h"

#include <cstdint>

struct VideoNotification;

class GMMRV_CREDITS_INTERFACE final : public GMMRV_INTERFACE
{
public:
    bool Open() override;
    void Close() override;
    void Update() override;

    // The video's notifications (user: the screen).
    static void VideoCallback(void* user, int32_t code, const VideoNotification* record);
    // The fade's opacity for the timer: 0 at 0.5 s and above, 1 at 0 and
    // below, 1 - 2 x timer between.
    static float FadeOpacity(float timer);

    // The data, in order.
    int32_t returnMode = 0;
    float fadeTimer = -1.0f;

private:
    bool cameraHeld = false;
};
