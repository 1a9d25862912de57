#pragma once
// The base of every game screen. Each screen is one static object of a class
// derived from GMMRV_INTERFACE, linked at the front of one global list when it
// is constructed and named by a static initialiser. The game core finds,
// opens, stacks, closes and tells the screens things through the operations
// below; a screen's windows report to the core's command handler.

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

class GMMRV_INTERFACE
{
public:
    // Links the screen at the front of the list.
    GMMRV_INTERFACE();
    // Unlinks it; touches neither the GUI nor the core (screens outlive both).
    virtual ~GMMRV_INTERFACE();
    GMMRV_INTERFACE(const GMMRV_INTERFACE&) = delete;
    GMMRV_INTERFACE& operator=(const GMMRV_INTERFACE&) = delete;

    // The operations the core calls, in slot order.
    virtual void Init() {}
    virtual bool Open() { return false; }
    virtual void Notify(int32_t) {}
    virtual void Close() {}
    virtual void Shutdown() {}
    virtual void Tick() {}
    virtual void Update() {}
    virtual void SetCommandHandler(GMMRV_COMMAND_HANDLER handler) { commandHandler = handler; }
    virtual void SetUnitDatabase(gmMRVUnitDescDatabase* database) { unitDatabase = database; }
    virtual void SetItemDatabase(gmMRVItemDatabase* database) { itemDatabase = database; }
    virtual void OnGuiEvent(int32_t, int32_t, int32_t, intptr_t) {}
    virtual int32_t OnMessage(MESSAGE&) { return 0; }
    virtual bool IsMouseOver() { return false; }
    virtual void ReleaseWindows() {}
    virtual int32_t GetOrder() { return 0; }
    virtual bool IsAutoClosable() { return true; }

    // The registered name and its hash (any case).
    void SetName(const char* name);
    const CString& GetName() const { return name; }
    uint32_t GetNameHash() const { return nameHash; }

    // The list: its head, and each screen's next.
    static GMMRV_INTERFACE* GetFirst();
    static void SetFirst(GMMRV_INTERFACE* first);
    GMMRV_INTERFACE* GetNext() const { return next; }
    void SetNext(GMMRV_INTERFACE* screen) { next = screen; }

    // The fields the core reads and writes.
    ZPUID id;
    bool isOpen = false;
    GMMRV_COMMAND_HANDLER commandHandler = nullptr;
    gmMRVUnitDescDatabase* unitDatabase = nullptr;
    gmMRVItemDatabase* itemDatabase = nullptr;

private:
    GMMRV_INTERFACE* next = nullptr;
    CString name;
    uint32_t nameHash = 0;
};
