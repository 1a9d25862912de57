#pragma once
// The map-object tooltip ("MapObjectInfo"): the owner, description, state
// and effect of a map object under the mouse on the world map, shown while
// the right button is held.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRVActionClass;

// The state of a map object for a side.
enum : int32_t
{
    MAP_OBJECT_NEVER_AGAIN = 0,
    MAP_OBJECT_USABLE = 1,
    MAP_OBJECT_WAITING = 2,
};

// The texts of the tooltip; an empty text is no line.
struct MapObjectInfoTexts
{
    CString title;
    CString owner;
    CString description;
    CString state;
    // The state icon's value (0 inactive, 1 active, 2 active again later).
    int32_t stateIcon = 0;
    CString extra;
    CString separator;
    CString duration;
};

// The texts for the side's view of the object; false (nothing to show) for
// a null object, one without a description, or a respawn point.
bool BuildMapObjectInfoTexts(GMMRVActionClass* object, const char* sideName, MapObjectInfoTexts& out);

// A resource source's description: the format with its one number
// conversion (%d or %i, with flags and width) replaced by the amount and
// "%%" by "%". Any other conversion is kept as written: the format comes
// from the texts and is never handed to printf.
CString FormatResourceDescription(const char* format, int32_t amount);

class GMMRV_MAP_OBJECT_INFO_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_MAP_OBJECT_INFO_INTERFACE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnMessage(MESSAGE& message) override;
    void BuildContent() override;

    // Fills the panel with the object for the acting side; false, closing
    // the tooltip, when there is nothing to show.
    bool Fill(GMMRVActionClass* object);

    // Loads the panel's layout afresh; false when it does not load.
    bool LoadPanel();

    CDynamicArray<ZPUID> windows;
    int32_t rightButtonAction = -1;
    // The panel holds the lines of an object.
    bool filled = false;
};
