#pragma once
// The picture shown while an arena loads ("SplashScreen").

#include "game/core/gmMRVInterface.h"

class GMMRV_SPLASH_SCREEN_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_SPLASH_SCREEN_INTERFACE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    // Draws the picture at once.
    void Update() override;
    // "s": the picture's texture file.
    int32_t OnMessage(MESSAGE& message) override;

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    ZPUID picture;
};
