#pragma once
// The game's message box screen as the core reaches it: besides the screen
// operations it takes a picture with its tooltip before a box is built.

#include "game/core/gmMRVInterface.h"

class GMMRV_MESSAGE_BOX_INTERFACE : public GMMRV_INTERFACE
{
public:
    void SetPicture(const char* picture, const char* tooltip) override
    {
        pictureName = picture ? picture : "";
        pictureTooltip = tooltip ? tooltip : "";
    }

    CString pictureName;
    CString pictureTooltip;
};
