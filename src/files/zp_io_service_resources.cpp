// Resource handles of the file service: file records, pack entries and
// cursors over resources loaded in the background, and the service's reader
// of whole resources for the tokenizer and the texts.

#include "files/zp_io_service.h"

#include "files/zp_background_load.h"
#include "files/zp_file_names.h"
#include "files/zp_io_service_file.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_resource_reader.h"

#include <cstdint>
#include <cstring>

// Maps small integer handles to open resources and carries out the resource operations on them.
// Two parallel arrays hold each slot's pointer and kind, and freed values are reused last in,
// first out: after 3 and then 5 are closed, the next open gets 5. OpenResource yields a cursor
// when the resource is already in memory and otherwise a file record from CreateFile. The other
// operations look the slot up by value and kind, then work on the cursor or pass the record to the
// Win32-style methods. The reader at the end chains open, size, read and close for callers that
// want whole resources.
int32_t ZP_IO_SERVICE::AddSlot(void* pointer, int32_t kind)
{
    // File records and cursors never share a kind, so a value given with the
    // wrong kind finds nothing.
    int32_t tag = kind == ZP_IO_KIND_MEMORY ? ZP_IO_KIND_MEMORY : ZP_IO_KIND_FILE;
    if (!m_freeSlots.IsEmpty())
    {
        int32_t value = m_freeSlots[m_freeSlots.GetCount() - 1];
        m_freeSlots.RemoveAt(m_freeSlots.GetCount() - 1);
        m_slots[uint32_t(value)] = pointer;
        m_slotKinds[uint32_t(value)] = tag;
        return value;
    }
    m_slots.Add(pointer);
    m_slotKinds.Add(tag);
    return int32_t(m_slots.GetCount() - 1);
}

// Null for a value out of range, a freed slot or the wrong kind. Kinds 0 and 1 share one tag, so a
// pack entry handle finds its file record; only kind 2 is told apart.
void* ZP_IO_SERVICE::SlotPointer(int32_t value, int32_t kind) const
{
    if (value < 0 || uint32_t(value) >= m_slots.GetCount())
        return nullptr;
    int32_t tag = kind == ZP_IO_KIND_MEMORY ? ZP_IO_KIND_MEMORY : ZP_IO_KIND_FILE;
    return m_slotKinds[uint32_t(value)] == tag ? m_slots[uint32_t(value)] : nullptr;
}

void ZP_IO_SERVICE::FreeSlot(int32_t value)
{
    // The test for a null pointer keeps a value from entering the free list twice, which would
    // later give two open resources the same handle.
    if (value < 0 || uint32_t(value) >= m_slots.GetCount() || !m_slots[uint32_t(value)])
        return;
    m_slots[uint32_t(value)] = nullptr;
    m_freeSlots.Add(value);
}

ZP_IO_HANDLE ZP_IO_SERVICE::OpenResource(const char* name)
{
    if (!name)
        return ZP_IO_HANDLE{-1, 0};
    UpdateLoadingScreen();
    uint32_t hash = ElfHash(name);
    for (ZP_LOAD_REQUEST* request : m_loaded)
        if (request->nameHash == hash && request->name == name)
            return MakeCursor(request);
    // Copying happens before the open and only for names not served from memory above. With copy
    // folder "Copy", the name "Data\a.txt" goes to "Copy\Data\a.txt", and its folder is created
    // first. The open below does not depend on how the copy went.
    if (m_copyMode && !m_copyFolder.IsEmpty())
    {
        // A name that would lead out of the copy folder is not copied.
        if (IsNameInsideFolder(name))
        {
            CString target;
            target.Format("%s\\%s", m_copyFolder.GetText(), name);
            CString folder = target;
            folder.RemoveFileName();
            folder.CollapseSlashes();
            CreateDirectories(folder.GetText());
            CopyFile(name, target.GetText(), false);
        }
    }
    HANDLE file = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ZP_IO_HANDLE{-1, 0};
    return ZP_IO_HANDLE{AddSlot(file, ZP_IO_KIND_FILE), ZP_IO_KIND_FILE};
}

// Each cursor has its own position but reads the request's buffer directly, so the use count must
// keep the request alive until the last cursor closes.
ZP_IO_HANDLE ZP_IO_SERVICE::MakeCursor(ZP_LOAD_REQUEST* request)
{
    ++request->useCount;
    return ZP_IO_HANDLE{AddSlot(new Cursor{0, request->data, request}, ZP_IO_KIND_MEMORY), ZP_IO_KIND_MEMORY};
}

void ZP_IO_SERVICE::CloseResource(int32_t value, int32_t kind)
{
    void* pointer = SlotPointer(value, kind);
    if (!pointer)
        return;
    // The slot is emptied before the object goes, so the value finds nothing from here on.
    FreeSlot(value);
    if (kind != ZP_IO_KIND_MEMORY)
    {
        CloseHandle(pointer);
        return;
    }
    Cursor* cursor = static_cast<Cursor*>(pointer);
    ZP_LOAD_REQUEST* request = cursor->request;
    delete cursor;
    if (--request->useCount == 0)
    {
        // Taken off the list before it is released, or OpenResource could hand out a cursor over
        // freed data. Later opens of the name go through CreateFile again, unless it has been
        // loaded anew.
        m_loaded.RemoveValue(request);
        ReleaseRequest(request);
    }
}

// The two kinds treat a short read differently. A cursor at 90 of 100 bytes asked for 20 copies 10
// and returns true, and only the next call, at the end, returns false. A file record must deliver
// the full count, so the same request there returns false.
bool ZP_IO_SERVICE::ReadResource(int32_t value, int32_t kind, uint32_t count, void* buffer)
{
    void* pointer = SlotPointer(value, kind);
    if (!pointer)
        return false;
    if (kind == ZP_IO_KIND_MEMORY)
    {
        Cursor* cursor = static_cast<Cursor*>(pointer);
        uint32_t size = cursor->request->size;
        if (cursor->position >= size)
            return false;
        uint32_t n = size - cursor->position < count ? size - cursor->position : count;
        // A null buffer skips: the cursor moves on without copying.
        if (buffer)
            memcpy(buffer, cursor->data, n);
        cursor->position += n;
        cursor->data += n;
        return true;
    }
    if (!buffer)
        return SetFilePointer(pointer, LONG(count), nullptr, FILE_CURRENT) != INVALID_SET_FILE_POINTER;
    DWORD got = 0;
    return ReadFile(pointer, buffer, count, &got, nullptr) && got == count;
}

int32_t ZP_IO_SERVICE::GetResourceSize(int32_t value, int32_t kind)
{
    void* pointer = SlotPointer(value, kind);
    if (!pointer)
        return -1;
    if (kind == ZP_IO_KIND_MEMORY)
        return int32_t(static_cast<Cursor*>(pointer)->request->size);
    // INVALID_FILE_SIZE becomes -1 in the cast, the same answer as for an unknown handle. Sizes
    // from 2 GB up come out negative too.
    return int32_t(GetFileSize(pointer, nullptr));
}

// Cursors cannot seek; they only move forward through ReadResource. Origins 0, 1 and 2 are
// FILE_BEGIN, FILE_CURRENT and FILE_END and pass through unchanged.
DWORD ZP_IO_SERVICE::SeekResource(int32_t value, int32_t kind, int32_t distance, int32_t origin, LONG* high)
{
    void* pointer = SlotPointer(value, kind);
    if (!pointer || kind == ZP_IO_KIND_MEMORY || origin < 0 || origin > 2)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    return SetFilePointer(pointer, distance, high, DWORD(origin));
}

CString ZP_IO_SERVICE::GetResourceName(int32_t value, int32_t kind)
{
    void* pointer = SlotPointer(value, kind);
    if (!pointer)
        return CString();
    if (kind == ZP_IO_KIND_MEMORY)
        return static_cast<Cursor*>(pointer)->request->name;
    return GetFileName(pointer);
}

// ---- the resource reader ----

namespace {
// The service the reader works through. Not owned; null makes each read answer NotFound.
ZP_IO_SERVICE* s_readerService = nullptr;

class ServiceReader final : public IResourceReader
{
public:
    ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                         CString& reportedName) override
    {
        // INT32_MAX is the largest size that GetResourceSize can report, so this sets no limit of
        // its own.
        return ReadWholeResourceUpTo(name, uint32_t(INT32_MAX), bytes, reportedName);
    }

    // NotFound means that nothing was opened, and reportedName is then left as it was. A resource
    // that opens but is larger than maxBytes, or cannot be read in full, gives ReadError. The
    // bytes are empty after any result but Ok.
    ResourceReadResult ReadWholeResourceUpTo(const char* name, uint32_t maxBytes, CDynamicArray<unsigned char>& bytes,
                                             CString& reportedName) override
    {
        bytes.RemoveAll();
        ZP_IO_SERVICE* service = s_readerService;
        if (!service || !name || !name[0])
            return ResourceReadResult::NotFound;
        ZP_IO_HANDLE handle = service->OpenResource(name);
        if (handle.value == -1)
            return ResourceReadResult::NotFound;
        reportedName = service->GetResourceName(handle.value, handle.kind);
        int32_t size = service->GetResourceSize(handle.value, handle.kind);
        ResourceReadResult result = ResourceReadResult::ReadError;
        if (size >= 0 && uint32_t(size) <= maxBytes)
        {
            bytes.SetSize(uint32_t(size));
            // An empty resource is Ok without a read, since ReadResource returns false for a
            // cursor already at its end.
            if (size == 0 || service->ReadResource(handle.value, handle.kind, uint32_t(size), bytes.GetData()))
                result = ResourceReadResult::Ok;
        }
        if (result != ResourceReadResult::Ok)
            bytes.RemoveAll();
        service->CloseResource(handle.value, handle.kind);
        return result;
    }
};

ServiceReader s_serviceReader;
} // namespace

void InstallServiceReader(ZP_IO_SERVICE* service)
{
    s_readerService = service;
    SetResourceReader(&s_serviceReader);
}

void RemoveServiceReader(ZP_IO_SERVICE* service)
{
    // A service that is no longer the current one leaves its successor's reader in place. In the
    // same way, a reader that someone else has set since then is not replaced below.
    if (s_readerService != service)
        return;
    s_readerService = nullptr;
    if (GetResourceReader() == &s_serviceReader)
        SetResourceReader(nullptr);
}
