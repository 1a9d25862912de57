#pragma once
// The fetch-veteran screen ("FetchVeteranInterface"): the kept veteran race
// leaders, five rows at a time; the one taken joins the acting side on the
// world map at the hex the mission script gave.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRV_FETCH_VETERAN_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_FETCH_VETERAN_INTERFACE();

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    void FillRows();
    void FillScrollBar();
    // Takes the selected veteran onto the world map; false when it could
    // not be placed.
    bool TakeSelected();

    CDynamicArray<ZPUID> veterans;
    int32_t firstShown = 0;
    int32_t selected = 0;
    int32_t hex = -1;
    // The scroll bar's range maximum sent last.
    int32_t scrollMaximum = 0;

private:
    void Collect();

    CDynamicArray<ZPUID> windows;
    ZPUID scrollBar;
    bool refreshList = false;
    bool refreshScroll = false;
    bool cameraHeld = false;
};
