#pragma once
// The item-received box ("GetItemInterface"): the things a side found or was
// given, one at a time (picture, name and description lines), stepped
// through with OK; the close buttons drop the rest.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <deque>

struct MRVITEM;

class GMMRV_GET_ITEM_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_GET_ITEM_INTERFACE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnMessage(MESSAGE& message) override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

    void ShowNext();
    void ShowEntry(const CString& entry);
    void LoadLayout();
    void UpdateCloseAll(bool moreWaiting);
    void ShowItem(const MRVITEM& item);
    void ShowResource(int32_t resource, int32_t amount);

    // The amount of a resource entry's text after its name: decimal, 0 for
    // none, for one that is not a number or one beyond 32 bits.
    static bool ParseAmount(const char* text, int32_t& amount);

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    ZPUID picture;
    ZPUID title;
    ZPUID okButton;
    ZPUID closeAllButton;
    ZPUID closeButton;
    std::deque<CString> queue;
    CString shown;
    bool returnToMap = false;
};
