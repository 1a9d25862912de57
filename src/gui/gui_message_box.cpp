// Message boxes (at once or requested for the next frame), the information
// window, the message-hook target, the colour-selector entries and the title
// screen.

#include "gui/gui_manager.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndcolor.h"
#include "gui/zp_wnddialog.h"
#include "kernel/zp_translate.h"

namespace {

// The constant has its top bit set, so as int32_t it is negative. Window ids are stored as
// int32_t, and the callback narrows wparam the same way before comparing.
constexpr int32_t kInfoOkId = int32_t(0xFC62A92Bu);

// Closes the information window on a click of its Ok button or on a left press on the window
// itself. The callback is set recursively, so presses on the child windows arrive here too;
// comparing index with s_infoWindow keeps those from closing it.
intptr_t InfoWindowCallback(int32_t index, uint32_t message, intptr_t wparam, intptr_t)
{
    if (!g_gui)
        return 0;
    if ((message == WNDMSG_CLICKED && int32_t(wparam) == kInfoOkId) ||
        (message == WNDMSG_LBUTTONDOWN && index == GuiManager::s_infoWindow))
        g_gui->SendMessageByIndex(GuiManager::s_infoWindow, WNDMSG_DESTROY, 0, 0);
    return 0;
}

// Takes the pointer by reference so that the slot is null afterwards and a second release does
// nothing.
void ReleaseTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

} // namespace

// There is one request slot: a second request made before OpenPendingMessageBox runs replaces the
// first. Null texts become empty ones.
void GuiManager::RequestMessageBox(const char* text, const char* title, int32_t owner, int32_t value,
                                   uint8_t noButton)
{
    m_boxText = text ? text : "";
    m_boxTitle = title ? title : "";
    m_boxOwner = owner;
    m_boxValue = value;
    m_boxNoButton = noButton;
    m_boxPending = 1;
}

void GuiManager::OpenPendingMessageBox()
{
    if (!m_boxPending)
        return;
    // Cleared before the window is opened, so that a request made while it opens stays pending
    // instead of being wiped.
    m_boxPending = 0;
    ShowMessageWindow(m_boxText.GetText(), m_boxTitle.GetText(), m_boxOwner, m_boxValue, m_boxNoButton);
}

void GuiManager::MessageBox(const char* text, const char* title, int32_t owner, int32_t value, uint8_t noButton)
{
    ShowMessageWindow(text, title, owner, value, noButton);
}

void GuiManager::MessageBoxText(const char* textId, const char* title, int32_t owner, int32_t value,
                                uint8_t noButton)
{
    // A null text id skips the translation and is passed on as a null text.
    MessageBox(textId ? TranslateText(textId, nullptr) : nullptr, title, owner, value, noButton);
}

intptr_t GuiManager::SetMessageHookTarget(void* owner, int32_t commandId)
{
    s_hookOwner = owner;
    s_hookCommand = commandId;
    return 0;
}

// The colour selector does not exist yet: both entries do nothing.
void GuiManager::ShowColorSelector(int32_t owner, int32_t value, uint32_t colour, WindowCallback callback,
                                   const char* layoutFile)
{
    ShowColorSelectorWindow(owner, value, colour, callback, layoutFile);
}
void GuiManager::SetColorSelectorColour(uint32_t colour)
{
    SetSelectorColour(colour);
}

// Both child windows must exist before the callback is set, because the recursive setting reaches
// the children present at that moment.
bool GuiManager::CreateMessageWindow(const char* text, const char* title)
{
    int32_t window = CreateWindow("zpwndstd", "", 0x32, 0, 0, 256, 128, 0);
    s_infoWindow = window;
    SetTextByIndex(window, title);
    int32_t body = CreateWindow("text", "", 0, 0, 0, 256, 64, window);
    SetTextByIndex(body, text);
    SendMessageByIndex(body, 98, 0, 1);
    RECT r{};
    // The button is placed from the rectangle read back. At 256 by 128 it lands at x = 128 - 16 =
    // 112 and y = 92, which leaves 4 pixels below its 32.
    GetWindowRectByIndex(window, &r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    int32_t ok = CreateWindow("button", "", 2, w / 2 - 16, h - 36, 32, 32, window);
    SetWindowIdByIndex(ok, kInfoOkId);
    SetTextByIndex(ok, "Ok");
    // The button reports its click to the window's callback as well.
    SetCallbackByIndex(window, InfoWindowCallback, 1);
    return true;
}

void GuiManager::LoadTitleScreen()
{
    // Dropping the old textures first keeps a repeated load from losing their references. Without
    // graphics the slots then stay null.
    ReleaseTitleScreen();
    if (!g_graphics)
        return;
    for (GENERAL_TEXTURE*& texture : m_titleTextures)
        texture = g_graphics->LoadTexture("resources\\interface\\title_screen.t", nullptr, false, false);
}

void GuiManager::FadeInTitleScreen()
{
    // The counter advances on each call, even when the textures are not there to be drawn.
    m_titleFade += 0.01f;
    if (!g_graphics || !m_titleTextures[0] || !m_titleTextures[1])
        return;
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    RECT screen{};
    g_graphics->GetScreenRect(screen);
    g_graphics->BeginScene();
    g_graphics->Clear(0x3u, 0xFF000000u, 1.0f, 0, nullptr);   // target and depth
    // The handle returned here has to go back to EndTechnique; the texture may change in between.
    int32_t handle = g_graphics->BeginTechnique("InterfaceTex", -1);
    g_graphics->SetTexture(m_titleTextures[0], 0);
    g_graphics->DrawTexturedRect(screen, 0xFFFFFFFFu, kWhole);
    g_graphics->SetTexture(m_titleTextures[1], 0);
    g_graphics->DrawTexturedRect(RECT{100, 100, 200, 200}, 0xFFFFFFFFu, kWhole);
    g_graphics->EndTechnique("InterfaceTex", handle);
    g_graphics->EndScene();
}

// Leaves null slots, which FadeInTitleScreen takes as nothing to draw.
void GuiManager::ReleaseTitleScreen()
{
    for (GENERAL_TEXTURE*& texture : m_titleTextures)
        ReleaseTexture(texture);
}
