#pragma once
// ZPWNDHMENU ("hmenu"): a horizontal menu bar of titles, each with a list of
// commands that a popup menu ("menu") shows under the title.

#include "gui/zp_wnd.h"

#include <memory>
#include <vector>

struct MenuCommandList
{
    std::vector<CString> texts;
    std::vector<int32_t> ids;
    std::vector<uint8_t> flags;
    std::vector<int32_t> values;
};

class ZPWNDHMENU : public ZPWND
{
public:
    ZPWNDHMENU();
    ~ZPWNDHMENU() override;
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) override;
    virtual void OpenMenu(int32_t title, const RECT& titleRect);

    // The title under the point with its rectangle (client-left relative,
    // top 0); -1 when none.
    int32_t HitTitle(int32_t x, int32_t y, RECT* titleRect);
    int32_t GetBarWidth();
    int32_t GetOpenPopup() const { return openPopup; }
    int32_t GetOpenTitle() const { return openTitle; }
    int32_t GetHoveredTitle() const { return hoveredTitle; }
    const std::vector<CString>& GetTitles() const { return titles; }
    const MenuCommandList* GetCommands(size_t title) const
    {
        return title < commands.size() ? commands[title].get() : nullptr;
    }

private:
    void ClosePopup();
    void Draw();

    std::vector<CString> titles;
    std::vector<std::unique_ptr<MenuCommandList>> commands;
    int32_t hoveredTitle = -1;
    int32_t openPopup = 0;
    ZPUID openPopupUid;
    int32_t openTitle = -1;
    uint8_t popupOpen = 0;
};
