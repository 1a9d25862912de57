#pragma once
// Inside the file service: requests of background loading and the cursors of
// kind-2 resource handles over their bytes.

#include "files/zp_io_service.h"

struct ZP_LOAD_REQUEST
{
    uint32_t nameHash = 0; // ElfHash, case-sensitive
    CString name;
    uint32_t useCount = 0;
    uint32_t chunkSize = 0;
    void* userBlock = nullptr; // engine heap, freed with the request
    uint32_t userValue = 0;
    ZPLoadCallback callback = nullptr;
    uint32_t size = 0;
    unsigned char* data = nullptr; // size + 1 bytes, the last one 0
};

struct ZP_IO_SERVICE::Cursor
{
    uint32_t position;
    const unsigned char* data;
    ZP_LOAD_REQUEST* request;
};

// The redraw clock in milliseconds (GetTickCount unless replaced).
using ZPMillisecondClock = uint32_t (*)();
void SetLoadingClock(ZPMillisecondClock clock); // null = GetTickCount
uint32_t LoadingClockNow();
