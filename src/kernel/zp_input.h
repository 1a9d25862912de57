#pragma once
// ZP_INPUT: the keyboard and the mouse as named actions. Code that needs input
// registers an action by name and binds key codes to it; once per frame the
// main loop polls, and every action gets a state and a value.
//
// Key codes of a binding: 1 to 254 are virtual-key codes (1 left, 2 right,
// 4 middle button), 255 the cursor's x, 256 its y, 257 the wheel.
//
// Start-up calls CreateInput() right after the kernel's settings are loaded,
// the main loop calls g_input->Poll() once per frame, and shutdown calls
// DestroyInput(). The window layer installs the device readers with
// SetInputDevice(); until then no key is down and the cursor rests at 0, 0.

#include "kernel/zp_globals.h"
#include "kernel/zp_string.h"

#include <cstdint>

constexpr int32_t INPUT_CODE_CURSOR_X = 255;
constexpr int32_t INPUT_CODE_CURSOR_Y = 256;
constexpr int32_t INPUT_CODE_WHEEL = 257;

constexpr int32_t INPUT_STATE_UP = 0;
constexpr int32_t INPUT_STATE_HELD = 1;
constexpr int32_t INPUT_STATE_PRESSED = 2;
constexpr int32_t INPUT_STATE_RELEASED = 3;
constexpr int32_t INPUT_STATE_DOUBLE_CLICK = 4;

struct InputActionState
{
    int32_t intValue = 0;
    float floatValue = 0.0f;
    int32_t state = INPUT_STATE_UP;
    int32_t user0 = 0;
    int32_t user1 = 0;
    float user2 = 0.0f;
    float user3 = 0.0f;
};

// What the poll reads from the platform: the asynchronous key state (non-zero
// when the key is down or went down since the last read), whether the mouse
// buttons are swapped, and the cursor in screen and client coordinates.
struct InputDevice
{
    int16_t (*getAsyncKeyState)(int32_t virtualKey) = nullptr;
    bool (*buttonsSwapped)() = nullptr;
    void (*getCursorPos)(int32_t& x, int32_t& y) = nullptr;
    // The client area's top-left corner in screen coordinates.
    void (*getClientOrigin)(int32_t& x, int32_t& y) = nullptr;
    // Whether the cursor is over the window: it has been moved there and has
    // not left since. A cursor nobody moved rests at 0, 0, over no edge.
    bool (*cursorInWindow)() = nullptr;
};

// Null restores the idle device (nothing down, cursor at 0, 0).
void SetInputDevice(const InputDevice* device);

struct InputAction;

class ZP_INPUT
{
public:
    ZP_INPUT();
    virtual ~ZP_INPUT();
    ZP_INPUT(const ZP_INPUT&) = delete;
    ZP_INPUT& operator=(const ZP_INPUT&) = delete;

    virtual int32_t FindOrAddAction(const char* name, const char* secondName, bool debugOnly);
    virtual bool BindKey(int32_t index, int32_t code);
    virtual bool IsKeyBound(int32_t index, int32_t code);
    virtual bool SetActionParams(int32_t index, int32_t value, int32_t user0, int32_t user1, float user2,
                                 float user3);
    virtual InputActionState GetState(int32_t index);
    virtual bool GetActionState(int32_t index, InputActionState& out);
    virtual CString GetActionKeyName(int32_t index);
    virtual void SetActionDisabled(const char* name, bool disabled);
    virtual void Unused(int32_t, int32_t) {}
    virtual void SetTypedChar(int32_t code) { m_typedChar = code; }
    virtual int32_t GetTypedChar() { return m_typedChar; }
    virtual void SetWheel(int32_t amount) { m_wheel = amount; }
    virtual void ResetPressed();
    virtual void SetBlocked(bool blocked) { m_blocked = blocked; }
    virtual int16_t IsKeyDown(int32_t virtualKey, bool debugOnly, bool onlyWhileActive);
    virtual void SkipNextPoll() { m_skipPoll = true; }
    // False without a device that tells (the idle one, a tool's without a
    // moved mouse).
    virtual bool IsCursorInWindow();

    void Poll();
    void Clear();

    uint32_t GetActionCount() const { return m_actionCount; }
    bool IsDebugEnabled() const { return m_debugKeysEnabled; }

private:
    bool DebugConditionHolds();
    int16_t ReadKey(int32_t virtualKey);
    void PollAction(InputAction& action, int32_t cursorX, int32_t cursorY);

    InputAction** m_actions = nullptr;
    uint32_t m_actionCount = 0;
    int32_t m_typedChar = 0;
    int32_t m_wheel = 0;
    float m_doubleClickWindow = 0.1f;
    bool m_blocked = false;
    bool m_debugKeysEnabled = false;
    bool m_buttonsSwapped = false;
    int32_t m_debugKeyAction = -1;
    bool m_skipPoll = false;
    struct KeyCacheEntry
    {
        bool valid = false;
        int16_t state = 0;
    };
    KeyCacheEntry m_keyCache[256];
};

// The name of a virtual-key code ("CTRL", "F1", "NUM *"); null for codes
// without one and for 256 and above.
const char* GetKeyName(int32_t code);

// The one instance (g_input); the kernel's start-up makes it after the
// settings.
void CreateInput();
void DestroyInput();
