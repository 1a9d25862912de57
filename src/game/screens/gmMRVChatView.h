#pragma once
// The chat panel of a running network game: a panel that slides up into view
// and back down, the chat lines coloured by the sender's race and an input
// line whose text goes to the lobby chat. The arena screen owns one, binds it
// to its panel when it builds its windows, steps it every frame, shows and
// hides it and passes it the lobby chat messages it receives.
#include "game/screens/gmMRVLobbySession.h"
#include "kernel/zp_uid.h"
#include "platform/win32/win_types.h"

#include <cstdint>

// The panel's children by window id.
constexpr int32_t kChatViewLines = 1109;
constexpr int32_t kChatViewFocusMark = 1110;
constexpr int32_t kChatViewInput = 1111;

class ChatView
{
public:
    ChatView() = default;
    ~ChatView();
    ChatView(const ChatView&) = delete;
    ChatView& operator=(const ChatView&) = delete;

    // Binds the view to the panel and adds the lobby's chat history.
    void Init(const ZPUID& panel);
    void Show(bool oneMessage);
    void Hide();
    bool IsShown() const { return state == 2 || state == 3; }
    // One frame: the slide, the input's focus and the unread flag.
    void Update(float frameTime);
    void Update();
    // A received lobby chat message: only the current lobby's.
    void OnLobbyChatMessage(const LobbyChatMessage& message);
    void AddLine(const LobbyChatMessage& message);
    // The Enter key of the input: the trimmed text to the lobby.
    void SendInput();
    // The callback of the panel's windows.
    static intptr_t OnPanelEvent(int32_t windowIndex, uint32_t message, intptr_t wparam, intptr_t lparam);

    // 0 hidden, 1 hiding, 2 shown, 3 showing.
    int32_t state = 0;
    ZPUID panel;
    ZPUID lines;
    ZPUID input;
    ZPUID focusMark;
    uint32_t systemColour = 0xFFFF00FFu;
    uint32_t raceColours[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    RECT shownRect{};
    RECT hiddenRect{};
    float slide = 0.0f;
    bool focus = false;
    bool oneMessage = false;
    bool unread = false;

private:
    void Place();
    void Activate(bool on);
    bool m_cameraHeld = false;
};
