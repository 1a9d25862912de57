#pragma once
// ZPWNDDROPLIST ("droplist"): a one-line field showing the chosen item of a
// list of texts, with a drop button. A press opens a popup list box under
// the field; one popup is open in the whole GUI at a time.

#include "gui/zp_wndstd.h"

#include <vector>

class ZPWNDDROPLIST : public ZPWNDSTD
{
  public:
    ZPWNDDROPLIST();
    ~ZPWNDDROPLIST() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetFont(const char* name) override;

    // Opens the popup under the field; its rectangle relative to the
    // parent's client area is returned for inspection.
    RECT OpenPopup();
    void DestroyPopup();

    RECT buttonRect{};
    uint8_t customButtonRect = 0;
    int32_t buttonOffsets[4] = {};
    int32_t selected = -1;
    CString popupFont;
    std::vector<CString> items;
    uint8_t closeOnRelease = 0;
    uint8_t closePending = 0;
    uint8_t customButtonTexture = 0;
    CString popupStyle;
    GENERAL_TEXTURE* popupSelectionTexture = nullptr;
    int32_t textOffsetX = 0, textOffsetY = 0;
    int32_t popup = -1;

    static inline ZPWNDDROPLIST* s_last = nullptr;

  private:
    void Draw();
    intptr_t Press(int32_t x, int32_t y);
    void Choose(intptr_t row);
    void SelectIndex(intptr_t row);
};
