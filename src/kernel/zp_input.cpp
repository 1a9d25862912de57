/*
 * Turns raw key, mouse button, cursor and wheel readings into named actions that callers query by
 * index. FindOrAddAction creates an action and returns its index, BindKey attaches codes to it,
 * and each Poll moves every action that has a key one step through its press states. Queries then
 * return the stored state, or a default one while input is blocked, the window is inactive, the
 * action is disabled or its debug condition fails. Device reads go through one replaceable table
 * of functions and a per-poll key cache, so all readers between two polls see the same answer.
 */
#include "kernel/zp_input.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

// Has no destructor: both names and the key array are owned through raw pointers, and
// ZP_INPUT::Clear frees them before the action itself.
struct InputAction
{
    char* name = nullptr;
    char* secondName = nullptr;
    uint32_t nameHash = 0;
    uint32_t secondNameHash = 0;
    uint32_t keyCount = 0;
    int32_t* keys = nullptr;
    bool disabled = false;
    // Set by the release of an action bound to a mouse button, while a second press can still
    // count as a double click.
    bool clickArmed = false;
    bool debugOnly = false;
    // Sum of the frame steps since that release, compared with m_doubleClickWindow.
    float clickTime = 0.0f;
    int32_t userInt = 0;
    // Cursor at the previous poll, not at the click, so movement is judged from one poll to the
    // next.
    int32_t lastCursorX = 0;
    int32_t lastCursorY = 0;
    InputActionState state;
};

namespace {

int16_t IdleKeyState(int32_t)
{
    return 0;
}

bool IdleSwapped()
{
    return false;
}

void IdlePoint(int32_t& x, int32_t& y)
{
    x = 0;
    y = 0;
}

const InputDevice kIdleDevice{&IdleKeyState, &IdleSwapped, &IdlePoint, &IdlePoint};
const InputDevice* s_device = &kIdleDevice;

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Exchanges codes 1 and 2 when the buttons are swapped; every other code, such as 4, passes
// through.
int32_t SwapButton(int32_t virtualKey, bool swapped)
{
    if (!swapped)
        return virtualKey;
    if (virtualKey == 1)
        return 2;
    if (virtualKey == 2)
        return 1;
    return virtualKey;
}

bool IsWindowActive()
{
    return g_processFlags.windowActive;
}

// Without a kernel the step is 0, so the double click time stands still.
float FrameStep()
{
    return g_kernel ? g_kernel->GetTimeStep() : 0.0f;
}

// Filled on first use; index by code.
const char* const* KeyNames()
{
    static const char* s_names[256] = {};
    static bool s_filled = false;
    if (s_filled)
        return s_names;
    struct Named
    {
        int32_t code;
        const char* name;
    };
    static const Named kNamed[] = {
        {8, "BACK"},        {9, "TAB"},         {12, "CLEAR"},     {13, "RETURN"},    {16, "SHIFT"},
        {17, "CTRL"},       {18, "MENU"},       {19, "PAUSE"},     {20, "CAPITAL"},   {21, "HANGUL"},
        {23, "JUNJA"},      {24, "FINAL"},      {25, "KANJI"},     {27, "ESC"},       {28, "CONVERT"},
        {29, "NONCONVERT"}, {30, "ACCEPT"},     {31, "MODECHANGE"}, {32, "SPACE"},    {33, "PRIOR"},
        {34, "NEXT"},       {35, "END"},        {36, "HOME"},      {37, "LEFT"},      {38, "UP"},
        {39, "RIGHT"},      {40, "DOWN"},       {41, "SELECT"},    {42, "PRINT"},     {43, "EXECUTE"},
        {44, "SNAPSHOT"},   {45, "INS"},        {46, "DEL"},       {47, "HELP"},      {91, "LWIN"},
        {92, "RWIN"},       {93, "APPS"},       {106, "NUM *"},    {107, "NUM +"},    {108, "SEPARATOR"},
        {109, "NUM -"},     {110, "NUM ."},     {111, "NUM /"},    {144, "NUMLOCK"},  {145, "SCROLL"},
        {160, "LSHIFT"},    {161, "RSHIFT"},    {162, "LCTRL"},    {163, "RCTRL"},    {164, "LMENU"},
        {165, "RMENU"},     {186, ";"},         {187, "+"},        {188, ","},        {189, "-"},
        {190, "."},         {191, "/"},         {192, "~"},        {219, "["},        {220, "\\"},
        {221, "]"},         {222, "'"},         {229, "PROCESSKEY"}, {246, "ATTN"},   {247, "CRSEL"},
        {248, "EXSEL"},     {249, "EREOF"},     {250, "PLAY"},     {251, "ZOOM"},     {252, "NONAME"},
        {253, "PA1"},       {254, "OEM_CLEAR"},
    };
    // Codes without an entry, letters and digits among them, stay null; GetActionKeyName relies on
    // that to fall back to the character itself.
    for (const Named& entry : kNamed)
        s_names[entry.code] = entry.name;
    static const char* const kNumpad[] = {"NUM 0", "NUM 1", "NUM 2", "NUM 3", "NUM 4",
                                          "NUM 5", "NUM 6", "NUM 7", "NUM 8", "NUM 9"};
    for (int32_t i = 0; i < 10; ++i)
        s_names[96 + i] = kNumpad[i];
    static const char* const kFunction[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                            "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                            "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    // Covers codes 112 to 135: i = 0 gives F1 and i = 23 gives F24.
    for (int32_t i = 0; i < 24; ++i)
        s_names[112 + i] = kFunction[i];
    s_filled = true;
    return s_names;
}

} // namespace

// Keeps the pointer rather than a copy, so the device must outlive its use here. Null brings back
// the idle device, which reports no keys and a cursor at 0, 0.
void SetInputDevice(const InputDevice* device)
{
    s_device = device ? device : &kIdleDevice;
}

const char* GetKeyName(int32_t code)
{
    if (code < 0 || code >= 256)
        return nullptr;
    return KeyNames()[code];
}

ZP_INPUT::ZP_INPUT()
{
    if (g_kernel)
    {
        bool found = false;
        // The call stands left of && so that found is filled in before it is read; a variable that
        // is missing or zero leaves debug keys off.
        m_debugKeysEnabled = g_kernel->GetIntVar("EnableDebugKeys", &found) != 0 && found;
    }
    // Must not be debugOnly itself: DebugConditionHolds reads this action through GetState, which
    // would then call DebugConditionHolds again without end.
    m_debugKeyAction = FindOrAddAction("DebugKeyControl", nullptr, false);
    BindKey(m_debugKeyAction, 17);
}

ZP_INPUT::~ZP_INPUT()
{
    Clear();
}

// Names match without regard to case, the hash sparing most string compares. For a name already
// present the index of the existing action comes back, and secondName and debugOnly are ignored.
// New actions go at the end, so indices handed out earlier stay valid until Clear.
int32_t ZP_INPUT::FindOrAddAction(const char* name, const char* secondName, bool debugOnly)
{
    if (!name)
        name = "";
    uint32_t hash = ElfHashNoCase(name);
    for (uint32_t i = 0; i < m_actionCount; ++i)
    {
        if (m_actions[i]->nameHash == hash && strcasecmp(m_actions[i]->name, name) == 0)
            return int32_t(i);
    }
    InputAction* action = new InputAction;
    action->name = CopyText(name);
    action->secondName = CopyText(secondName);
    action->nameHash = hash;
    action->secondNameHash = secondName ? ElfHashNoCase(secondName) : 0;
    action->debugOnly = debugOnly;

    InputAction** grown = new InputAction*[m_actionCount + 1];
    for (uint32_t i = 0; i < m_actionCount; ++i)
        grown[i] = m_actions[i];
    grown[m_actionCount] = action;
    delete[] m_actions;
    m_actions = grown;
    return int32_t(m_actionCount++);
}

// Binding a code twice succeeds without storing it again. Codes keep their binding order, so the
// first one bound is the one GetActionKeyName reports.
bool ZP_INPUT::BindKey(int32_t index, int32_t code)
{
    if (index < 0 || uint32_t(index) >= m_actionCount)
        return false;
    if (IsKeyBound(index, code))
        return true;
    InputAction& action = *m_actions[index];
    int32_t* grown = new int32_t[action.keyCount + 1];
    for (uint32_t i = 0; i < action.keyCount; ++i)
        grown[i] = action.keys[i];
    grown[action.keyCount] = code;
    delete[] action.keys;
    action.keys = grown;
    ++action.keyCount;
    return true;
}

bool ZP_INPUT::IsKeyBound(int32_t index, int32_t code)
{
    if (index < 0 || uint32_t(index) >= m_actionCount)
        return false;
    const InputAction& action = *m_actions[index];
    for (uint32_t i = 0; i < action.keyCount; ++i)
    {
        if (action.keys[i] == code)
            return true;
    }
    return false;
}

bool ZP_INPUT::SetActionParams(int32_t index, int32_t value, int32_t user0, int32_t user1, float user2, float user3)
{
    if (index < 0 || uint32_t(index) >= m_actionCount)
        return false;
    InputAction& action = *m_actions[index];
    action.userInt = value;
    // These values sit inside the state, so they are handed out with it. PollAction leaves them
    // alone, but a query answered with a default state does not show them.
    action.state.user0 = user0;
    action.state.user1 = user1;
    action.state.user2 = user2;
    action.state.user3 = user3;
    return true;
}

InputActionState ZP_INPUT::GetState(int32_t index)
{
    InputActionState state;
    GetActionState(index, state);
    return state;
}

bool ZP_INPUT::GetActionState(int32_t index, InputActionState& out)
{
    // Tested before the index, so while input is blocked or the window is inactive even an unknown
    // index gets a default state and true.
    if (m_blocked || !IsWindowActive())
    {
        out = InputActionState();
        return true;
    }
    if (index < 0 || uint32_t(index) >= m_actionCount)
        return false;
    const InputAction& action = *m_actions[index];
    if (action.disabled || (action.debugOnly && !DebugConditionHolds()))
        out = InputActionState();
    else
        out = action.state;
    return true;
}

CString ZP_INPUT::GetActionKeyName(int32_t index)
{
    if (index < 0 || uint32_t(index) >= m_actionCount)
        return CString();
    const InputAction& action = *m_actions[index];
    if (action.keyCount == 0 || action.keys[0] >= 256)
        return CString();
    if (const char* name = GetKeyName(action.keys[0]))
        return CString(name);
    // Codes missing from the name table are shown as their own character: 65 gives "A".
    char text[2] = {char(action.keys[0]), 0};
    return CString(text);
}

void ZP_INPUT::SetActionDisabled(const char* name, bool disabled)
{
    if (!name)
        return;
    uint32_t hash = ElfHashNoCase(name);
    for (uint32_t i = 0; i < m_actionCount; ++i)
    {
        if (m_actions[i]->nameHash == hash && strcasecmp(m_actions[i]->name, name) == 0)
        {
            // Only queries are affected. Poll keeps advancing a disabled action, so enabling it
            // while its key is down can show HELD at once, without a PRESSED first.
            m_actions[i]->disabled = disabled;
            return;
        }
    }
}

// A key still down at the next poll counts as a new press, because the action starts again from
// UP.
void ZP_INPUT::ResetPressed()
{
    for (uint32_t i = 0; i < m_actionCount; ++i)
        m_actions[i]->state.state = INPUT_STATE_UP;
}

bool ZP_INPUT::DebugConditionHolds()
{
    // Asks for HELD, not PRESSED, so the condition starts with the second poll that finds the
    // control key down.
    return m_debugKeysEnabled && GetState(m_debugKeyAction).state == INPUT_STATE_HELD;
}

// The system's key state reports a press since the last read only once, so
// every read of a frame after the first gets the first answer: two actions on
// one key see the same short press.
int16_t ZP_INPUT::ReadKey(int32_t virtualKey)
{
    // Codes outside the cache's 0 to 255 range ask the device on every call.
    if (virtualKey < 0 || virtualKey > 255)
        return s_device->getAsyncKeyState(virtualKey);
    KeyCacheEntry& entry = m_keyCache[virtualKey];
    if (!entry.valid)
    {
        entry.state = s_device->getAsyncKeyState(virtualKey);
        entry.valid = true;
    }
    return entry.state;
}

bool ZP_INPUT::IsCursorInWindow()
{
    // A device may leave cursorInWindow null, which counts as outside the window.
    return s_device->cursorInWindow && s_device->cursorInWindow();
}

int16_t ZP_INPUT::IsKeyDown(int32_t virtualKey, bool debugOnly, bool onlyWhileActive)
{
    if (debugOnly && !DebugConditionHolds())
        return 0;
    if (onlyWhileActive && !IsWindowActive())
        return 0;
    return ReadKey(SwapButton(virtualKey, m_buttonsSwapped));
}

void ZP_INPUT::Poll()
{
    // Must come before the actions are polled, or they would see the key states of the previous
    // frame.
    for (KeyCacheEntry& entry : m_keyCache)
        entry.valid = false;
    m_buttonsSwapped = s_device->buttonsSwapped();
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    s_device->getCursorPos(cursorX, cursorY);
    for (uint32_t i = 0; i < m_actionCount; ++i)
    {
        if (m_actions[i]->keyCount > 0)
            PollAction(*m_actions[i], cursorX, cursorY);
    }
    // The skip lasts for one poll only.
    m_skipPoll = false;
}

void ZP_INPUT::PollAction(InputAction& action, int32_t cursorX, int32_t cursorY)
{
    InputActionState& state = action.state;
    // A double click is reported for one poll. Turned back into PRESSED here, it moves on to HELD
    // or RELEASED like any other press.
    if (state.state == INPUT_STATE_DOUBLE_CLICK)
        state.state = INPUT_STATE_PRESSED;
    const int32_t previous = state.state;

    bool down = false;
    bool mouseButton = false;
    bool axis = false;
    for (uint32_t k = 0; k < action.keyCount; ++k)
    {
        int32_t code = action.keys[k];
        if (code < INPUT_CODE_CURSOR_X)
        {
            if (code == 1 || code == 2 || code == 4)
                mouseButton = true;
            // ReadKey stands first so that a skipped poll still reads the key, using up a press
            // made before it. With down left false, a held action goes to RELEASED and, if the key
            // stays down, to PRESSED on the next poll.
            if (ReadKey(SwapButton(code, m_buttonsSwapped)) != 0 && !m_skipPoll)
                down = true;
            continue;
        }
        // One axis code makes the whole action an axis: its keys no longer affect the state, and
        // the last axis code in the list sets the values.
        axis = true;
        int32_t originX = 0;
        int32_t originY = 0;
        s_device->getClientOrigin(originX, originY);
        if (code == INPUT_CODE_CURSOR_X || code == INPUT_CODE_CURSOR_Y)
        {
            int32_t value = code == INPUT_CODE_CURSOR_X ? cursorX - originX : cursorY - originY;
            state.state = INPUT_STATE_HELD;
            state.intValue = value;
            state.floatValue = float(value);
        }
        else if (code == INPUT_CODE_WHEEL)
        {
            state.state = m_wheel != 0 ? INPUT_STATE_HELD : INPUT_STATE_UP;
            state.intValue = m_wheel;
            state.floatValue = float(m_wheel);
        }
    }

    // For a key down during three polls and then let go, the states run PRESSED, HELD, HELD,
    // RELEASED, UP.
    if (!axis && previous <= INPUT_STATE_RELEASED)
    {
        bool wasDown = previous == INPUT_STATE_HELD || previous == INPUT_STATE_PRESSED;
        if (down)
            state.state = wasDown ? INPUT_STATE_HELD : INPUT_STATE_PRESSED;
        else
            state.state = wasDown ? INPUT_STATE_RELEASED : INPUT_STATE_UP;
        state.intValue = down ? 1 : 0;
        state.floatValue = down ? 1.0f : 0.0f;
    }

    if (state.state == INPUT_STATE_RELEASED)
    {
        action.clickArmed = mouseButton;
        action.clickTime = 0.0f;
    }
    if (action.clickArmed)
    {
        // Moving two or more pixels on either axis between polls ends the wait for a second click.
        bool still = std::abs(cursorX - action.lastCursorX) < 2 && std::abs(cursorY - action.lastCursorY) < 2;
        // The release poll itself already adds a step. With a window of 0.5 and steps of 0.25, the
        // time is 0.25 at the first poll after the release, where a press still counts, and 0.5 at
        // the second, which disarms.
        if (action.clickTime < m_doubleClickWindow && still)
        {
            if (state.state == INPUT_STATE_PRESSED)
            {
                state.state = INPUT_STATE_DOUBLE_CLICK;
                action.clickArmed = false;
            }
            action.clickTime += FrameStep();
        }
        else
        {
            action.clickArmed = false;
        }
    }
    action.lastCursorX = cursorX;
    action.lastCursorY = cursorY;
}

// Leaves an empty array and null pointers, so the destructor can run it again after DestroyInput
// has. All action indices become invalid, and with m_debugKeyAction at -1 the debug condition
// reads a default state.
void ZP_INPUT::Clear()
{
    for (uint32_t i = 0; i < m_actionCount; ++i)
    {
        delete[] m_actions[i]->name;
        delete[] m_actions[i]->secondName;
        delete[] m_actions[i]->keys;
        delete m_actions[i];
    }
    delete[] m_actions;
    m_actions = nullptr;
    m_actionCount = 0;
    m_wheel = 0;
    m_debugKeyAction = -1;
}

// The constructor reads EnableDebugKeys only once, so g_kernel has to exist by now for that
// variable to count.
void CreateInput()
{
    if (!g_input)
        g_input = new ZP_INPUT;
}

void DestroyInput()
{
    if (!g_input)
        return;
    g_input->Clear();
    delete g_input;
    g_input = nullptr;
}
