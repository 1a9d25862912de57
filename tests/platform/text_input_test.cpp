// The desktop's text input as WM_CHAR codes of the engine's text encoding,
// and the control characters of Ctrl with a letter.

#include "platform/window/win_text_input.h"
#include "platform/window/win_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks how typed text and Ctrl chords become character codes, first by calling the converters
// directly, then through the window's messages. The fixture pushes SDL events, Drain pumps the
// message queue until it is empty, and CharProc adds each WM_CHAR it is given to g_chars.
// Utf8Input switches the shared encoding mode for one scope and puts the earlier mode back, so one
// case cannot change the next.
struct Utf8Input
{
    // Initialised before the constructor's body runs, so it holds the mode from before the switch.
    bool saved = IsTextInputUtf8();
    explicit Utf8Input(bool on) { SetTextInputUtf8(on); }
    ~Utf8Input() { SetTextInputUtf8(saved); }
};

std::vector<uint32_t> Codes(const std::string& text)
{
    std::vector<uint32_t> codes;
    TextInputToChars(text.data(), text.size(), codes);
    return codes;
}

std::vector<MSG> g_chars;

LRESULT CharProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR)
        g_chars.push_back(MSG{window, message, wParam, lParam, 0});
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

// The input is UTF-8 in both modes; the mode only picks the codes that come out. E2 82 AC gives
// 0x80 with the mode off and 0x20AC with it on, while C3 A9 gives 0xE9 either way.
TEST(TextInput, CommittedTextBecomesCodesOfTheTextEncoding)
{
    const struct
    {
        bool utf8;
        std::string text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {false, "aZ 1", {'a', 'Z', ' ', '1'}},
        {false, "\xC3\xA9", {0xE9}},
        // The Windows-1252 letters of 0x80..0x9F come out as their bytes.
        {false, "\xE2\x82\xAC\xC5\x93\xE2\x80\x9C", {0x80, 0x9C, 0x93}},
        // Characters outside the code page are dropped.
        {false, "x\xE6\x97\xA5y\xF0\x9F\x98\x80", {'x', 'y'}},
        {true, "\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x65E5, 0x1F600}},
        // Malformed, overlong, surrogate and cut sequences give no code.
        {true, "\x80" "a\xC0\xAF" "b\xED\xA0\x80" "c\xE2\x82", {'a', 'b', 'c'}},
        {false, "\xFF\xFE" "d", {'d'}},
    };
    for (const auto& c : cases)
    {
        Utf8Input mode(c.utf8);
        EXPECT_EQ(Codes(c.text), c.codes) << c.utf8 << " " << c.text;
    }
}

TEST(TextInput, CtrlWithALetterIsItsControlCharacter)
{
    // The code is the letter's place in the alphabet: V is the 22nd letter, so 0x16. Keys that are
    // no letters give 0.
    const struct
    {
        uint32_t key, code;
    } keys[] = {{'A', 0x01}, {'C', 0x03}, {'V', 0x16}, {'Z', 0x1A}, {'0', 0}, {0x25, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(ControlCharOfKey(k.key), k.code) << k.key;
}

class TextInputEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the platform starts, since SDL picks its video driver then; the last
        // argument replaces a value already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(WinPlatformInit());
        WNDCLASSA windowClass;
        windowClass.style = 0;
        windowClass.lpfnWndProc = CharProc;
        windowClass.lpszClassName = "Text Window";
        ASSERT_TRUE(RegisterClassA(&windowClass));
        window = CreateWindowExA(0, "Text Window", "Test", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
        ASSERT_NE(window, nullptr);
        // Takes out whatever creating the window queued, so that a test begins with an empty
        // queue.
        Drain();
    }
    void TearDown() override { WinPlatformShutdown(); }
    std::vector<uint32_t> Drain()
    {
        // Clearing first means a call returns only the characters dispatched during that call, in
        // their order of arrival.
        g_chars.clear();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::vector<uint32_t> codes;
        for (const MSG& m : g_chars)
            codes.push_back(uint32_t(m.wParam));
        return codes;
    }
    static void PushKey(uint32_t type, SDL_Keycode key, uint16_t mod)
    {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    static void PushText(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event starts zeroed and the last byte is never written, so the text stays terminated
        // even when it is cut.
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }
    HWND window = nullptr;
};

TEST_F(TextInputEvents, TextEventsAndCtrlLettersPostCharacters)
{
    Utf8Input mode(false);
    PushText("a\xE2\x82\xAC");
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{'a', 0x80}));
    // A letter without Ctrl posts nothing by itself (its text comes apart).
    PushKey(SDL_KEYDOWN, SDLK_c, 0);
    PushKey(SDL_KEYUP, SDLK_c, 0);
    EXPECT_TRUE(Drain().empty());
    // Exactly two codes are expected below, so pressing Ctrl itself and the key releases must post
    // none.
    PushKey(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL);
    PushKey(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL);
    PushKey(SDL_KEYUP, SDLK_c, KMOD_LCTRL);
    PushKey(SDL_KEYDOWN, SDLK_v, KMOD_LCTRL);
    PushKey(SDL_KEYUP, SDLK_v, KMOD_LCTRL);
    PushKey(SDL_KEYUP, SDLK_LCTRL, 0);
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{0x03, 0x16}));
}
