#pragma once
// The base of every game screen. Each screen is one static object of a class
// derived from GMMRV_INTERFACE, linked into one global list when it is
// constructed and named by a static registration. The game core finds,
// opens, stacks, closes and tells the screens things through the operations
// below; a screen's windows report to the core's command handler, which
// passes their events to the topmost open screen.
//
// A screen outlives the core and the GUI: its destructor touches neither.

#include "graphics/zp_global_settings.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MESSAGE;
class gmMRVItemDatabase;
class gmMRVUnitDescDatabase;

// The command handler a screen hands its window events to: window index,
// message code, control id, value.
using GMMRV_COMMAND_HANDLER = int32_t (*)(int32_t window, int32_t code, int32_t control, intptr_t value);

// One screen of the game: its registered name and its order value.
struct GMMRV_SCREEN_ENTRY
{
    const char* name;
    int32_t order;
};

// The game's screens in the order they are linked into the list (each at
// the front), so that the core's stable sort by order value gives the
// game's screen order whatever order the screens' files are linked in.
constexpr uint32_t GMMRV_SCREEN_COUNT = 58;
extern const GMMRV_SCREEN_ENTRY g_screenLinkOrder[GMMRV_SCREEN_COUNT];
// The place of a name in that table, -1 for a name outside it (any case).
int32_t GetScreenLinkRank(const char* name);

// The four screens that may still open while the world map is busy.
constexpr uint32_t GMMRV_POPUP_SCREEN_COUNT = 4;
extern const char* const g_popupScreens[GMMRV_POPUP_SCREEN_COUNT];
bool IsPopupScreenName(const char* name);

class GMMRV_INTERFACE
{
public:
    // Links the screen at the front of the list.
    GMMRV_INTERFACE();
    // Clears the open flag and drops the kept resources (through the base
    // operation); takes the screen off the list so that no dangling entry
    // stays behind.
    virtual ~GMMRV_INTERFACE();
    GMMRV_INTERFACE(const GMMRV_INTERFACE&) = delete;
    GMMRV_INTERFACE& operator=(const GMMRV_INTERFACE&) = delete;

    // The operations, in their fixed order, with the base behaviour.
    virtual bool Init() { return true; }
    virtual bool Open() { return true; }
    virtual void Notify(int32_t) {}
    virtual void Close() { isOpen = false; }
    virtual void Shutdown() {}
    virtual void Tick() {}
    virtual void Update() {}
    // Backing out: the base closes the screen.
    virtual void OnEscape() { Close(); }
    // The registered name and its hash (any case; 0 for an empty name).
    virtual void SetName(const char* name);
    virtual void SetCommandHandler(GMMRV_COMMAND_HANDLER handler) { commandHandler = handler; }
    virtual void SetUnitDatabase(gmMRVUnitDescDatabase* database) { unitDatabase = database; }
    virtual void SetItemDatabase(gmMRVItemDatabase* database) { itemDatabase = database; }
    // The four values of a window notification; the value is pointer-sized
    // (some notifications carry a record's address).
    virtual int32_t OnGuiEvent(int32_t, int32_t, int32_t, intptr_t) { return 0; }
    virtual int32_t OnMessage(MESSAGE&) { return 0; }
    virtual bool IsMouseOver() { return false; }
    virtual bool QueryFlagA(int32_t) { return false; }
    virtual bool QueryFlagB(int32_t) { return false; }
    // Closes this screen and, unless the core is closing all screens, shows
    // the named one.
    virtual void SwitchTo(const char* name);
    virtual int32_t OnNetworkMessage(int32_t, intptr_t) { return 0; }
    virtual void BuildContent() {}
    // Releases the kept resources (the references taken by PreloadTextures).
    virtual void ReleaseResources();
    virtual int32_t GetOrder() { return 0; }
    virtual bool IsAutoClosable() { return true; }
    // The windows' own resources: the core releases them at shutdown.
    virtual void ReleaseWindows() {}
    // The message box's picture with its tooltip for its next box; other
    // screens have none.
    virtual void SetPicture(const char*, const char*) {}

    // Sends window message 3 (close) to every window of the list, in order,
    // and empties it.
    static void DestroyWindows(CDynamicArray<ZPUID>& windows);
    // Keeps the textures of the windows and the named textures loaded while
    // the screen is shown (the previous ones are released first).
    void PreloadTextures(const CDynamicArray<ZPUID>& windows, const CDynamicArray<CString>& names);
    const CDynamicArray<ZPUID>& GetKeptResources() const { return keptResources; }

    // The windows of the screen's layout (null for a screen without one):
    // what tools look a window up in by its numeric id.
    const CDynamicArray<ZPUID>* GetWindowList() const { return windowList; }

    const CString& GetName() const { return name; }
    uint32_t GetNameHash() const { return nameHash; }

    // The list: its head, and each screen's next.
    static GMMRV_INTERFACE* GetFirst();
    static void SetFirst(GMMRV_INTERFACE* first);
    GMMRV_INTERFACE* GetNext() const { return next; }
    void SetNext(GMMRV_INTERFACE* screen) { next = screen; }
    // Moves a screen of the game's table to its place among the other
    // screens of the table already named: the list then holds them in the
    // game's order whatever order their files were initialised in.
    void PlaceByLinkOrder();

    // The data, in order.
    GLOBALSETTINGS renderParams;
    ZPUID id;
    ZPUID subject;
    gmMRVUnitDescDatabase* unitDatabase = nullptr;
    gmMRVItemDatabase* itemDatabase = nullptr;
    GMMRV_COMMAND_HANDLER commandHandler = nullptr;
    bool isOpen = false;

protected:
    // A screen with a layout points this at its window list.
    CDynamicArray<ZPUID>* windowList = nullptr;

private:
    void ReleaseKept();

    CDynamicArray<ZPUID> keptResources;
    GMMRV_INTERFACE* next = nullptr;
    CString name;
    uint32_t nameHash = 0;
};

// A static registration of a game screen: names the screen and places it
// in the list by the game's table.
struct GMMRV_SCREEN_REGISTRATION
{
    GMMRV_SCREEN_REGISTRATION(GMMRV_INTERFACE& screen, const char* name)
    {
        screen.SetName(name);
        screen.PlaceByLinkOrder();
    }
};
