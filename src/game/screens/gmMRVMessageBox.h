#pragma once
// The game's message box screen as the core reaches it: besides the screen
// operations it takes a picture with its tooltip before a box is built.

#include "game/screens/gmMRVInterface.h"

class GMMRV_MESSAGE_BOX_INTERFACE : public GMMRV_INTERFACE
{
public:
    virtual void SetPicture(const char* picture, const char* tooltip)
    {
        pictureName = picture ? picture : "";
        pictureTooltip = tooltip ? tooltip : "";
    }

    CString pictureName;
    CString pictureTooltip;
};
