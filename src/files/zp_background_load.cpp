// Background loading, the load counter and the loading-screen redraw of the
// file service.

#include "files/zp_background_load.h"

#include "files/zp_io_service_file.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_time.h"

#include <cstring>

namespace {
constexpr uint32_t kRedrawIntervalMs = 100;

uint32_t TickClock()
{
    return GetTickCount();
}

ZPMillisecondClock s_clock = &TickClock;
ZPPumpMessages s_pump = nullptr;
ZPLoadingScreenRedraw s_redraw = nullptr;
} // namespace

void SetLoadingClock(ZPMillisecondClock clock)
{
    s_clock = clock ? clock : &TickClock;
}

void SetLoadingPump(ZPPumpMessages pump)
{
    s_pump = pump;
}

void SetLoadingScreenRedraw(ZPLoadingScreenRedraw redraw)
{
    s_redraw = redraw;
}

void ZP_IO_SERVICE::UpdateLoadingScreen()
{
    uint32_t now = s_clock();
    // Unsigned subtraction keeps the interval right when the clock wraps: a last redraw at
    // 0xFFFFFFF0 and a present time of 20 are 36 ms apart.
    if (now - m_lastRedraw < kRedrawIntervalMs)
        return;
    // Stamped before the pump runs, so a nested call made from inside the pump returns early until
    // another 100 ms have passed. A suppressed redraw uses up its interval as well.
    m_lastRedraw = now;
    if (m_redrawSuppress || !m_loadingScreen)
        return;
    if (s_pump)
        s_pump();
    // The pump may have closed the loading screen.
    if (!m_loadingScreen)
        return;
    if (s_redraw)
        s_redraw(m_loadingScreen);
    else
        m_loadingScreen->Draw();
}

// The value is dropped while counting is off.
void ZP_IO_SERVICE::SetLoadCounter(uint32_t n)
{
    if (m_loadCounting)
        m_loadCounter = n;
}

// Takes over userBlock, which must come from the engine heap because ReleaseRequest hands it to
// MemFree. Nothing is opened here; a missing resource is reported through the callback once
// Process reaches the request.
void ZP_IO_SERVICE::QueueBackgroundLoad(const char* name, uint32_t chunkSize, ZPLoadCallback callback,
                                        void* userBlock, uint32_t userValue)
{
    ZP_LOAD_REQUEST* request = new ZP_LOAD_REQUEST;
    request->name = name ? name : "";
    request->nameHash = ElfHash(request->name.GetText());
    request->chunkSize = chunkSize;
    request->callback = callback;
    request->userBlock = userBlock;
    request->userValue = userValue;
    m_queue.Add(request);
}

// Frees the bytes that memory cursors point into, so no cursor over this request may be used
// afterwards.
void ZP_IO_SERVICE::ReleaseRequest(ZP_LOAD_REQUEST* request)
{
    delete[] request->data;
    if (request->userBlock)
        MemFree(request->userBlock);
    delete request;
}

// The head request failed: its callback hears it and it leaves the queue.
static void FailHead(CDynamicArray<ZP_LOAD_REQUEST*>& queue, ZP_LOAD_REQUEST* request)
{
    // The callback still receives userBlock, so the request must be alive here; the caller
    // releases it afterwards.
    if (request->callback)
        request->callback(-1, 0, false, request->userBlock, request->userValue);
    queue.RemoveAt(0);
}

// Advances the head request by one step per call: the first step opens it and allocates its
// buffer, later ones read a chunk each, and the last also reports success. A 10-byte resource with
// chunk size 4 takes four calls: the open, then 4, 4 and 2 bytes.
void ZP_IO_SERVICE::Process()
{
    ReapCachedFiles(m_cachedFiles);
    if (m_queue.IsEmpty())
        return;
    ZP_LOAD_REQUEST* request = m_queue[0];
    if (m_idle)
    {
        ZP_IO_HANDLE handle = OpenResource(request->name.GetText());
        int32_t size = handle.value == -1 ? -1 : GetResourceSize(handle.value, handle.kind);
        if (size < 0)
        {
            // A resource that cannot tell its size is as good as missing.
            CloseResource(handle.value, handle.kind);
            LogError("resource \"%s\" not found", EscapeForLog(request->name.GetText()).GetText());
            FailHead(m_queue, request);
            ReleaseRequest(request);
            return;
        }
        delete[] request->data;
        request->size = uint32_t(size);
        // The extra zero byte lets text be read as a C string, and gives an empty resource a
        // buffer too.
        request->data = new unsigned char[request->size + 1];
        request->data[request->size] = 0;
        m_current = handle;
        m_writePointer = request->data;
        m_bytesDone = 0;
        m_idle = false;
        return;
    }
    uint32_t left = request->size - m_bytesDone;
    // A chunk size of 0 would never finish: it reads the rest at once.
    uint32_t n = request->chunkSize && request->chunkSize < left ? request->chunkSize : left;
    // An empty resource has n == 0, skips the read and completes in this same call.
    if (n && !ReadResource(m_current.value, m_current.kind, n, m_writePointer))
    {
        LogError("resource \"%s\" could not be read", EscapeForLog(request->name.GetText()).GetText());
        CloseResource(m_current.value, m_current.kind);
        m_current = ZP_IO_HANDLE();
        m_idle = true;
        FailHead(m_queue, request);
        ReleaseRequest(request);
        return;
    }
    m_writePointer += n;
    m_bytesDone += n;
    if (m_bytesDone < request->size)
        return;
    // Queue, handle and idle flag are settled before the callback runs, so a callback that queues
    // another load finds the service idle.
    m_idle = true;
    m_queue.RemoveAt(0);
    CloseResource(m_current.value, m_current.kind);
    m_current = ZP_IO_HANDLE();
    // From here m_loaded owns the request, which keeps the bytes alive for the cursor given to the
    // callback.
    m_loaded.Add(request);
    if (request->callback)
    {
        ZP_IO_HANDLE cursor = MakeCursor(request);
        request->callback(cursor.value, cursor.kind, true, request->userBlock, request->userValue);
    }
}

// Cursors are deleted before the requests because they point to the requests and their bytes.
// Requests still queued are released without a call to their callbacks.
void ZP_IO_SERVICE::ReleaseResources()
{
    for (uint32_t i = 0; i < m_slots.GetCount(); ++i)
    {
        void* pointer = m_slots[i];
        if (!pointer)
            continue;
        // The kind tells what the slot's pointer is: a Cursor for memory, otherwise an operating
        // system handle. Both arrays are therefore indexed alike and emptied together.
        if (m_slotKinds[i] == ZP_IO_KIND_MEMORY)
            delete static_cast<Cursor*>(pointer);
        else
            CloseHandle(pointer);
        m_slots[i] = nullptr;
    }
    m_slots.RemoveAll();
    m_slotKinds.RemoveAll();
    m_freeSlots.RemoveAll();
    m_current = ZP_IO_HANDLE();
    m_idle = true;
    for (ZP_LOAD_REQUEST* request : m_queue)
        ReleaseRequest(request);
    m_queue.RemoveAll();
    for (ZP_LOAD_REQUEST* request : m_loaded)
        ReleaseRequest(request);
    m_loaded.RemoveAll();
}

uint32_t LoadingClockNow()
{
    return s_clock();
}
