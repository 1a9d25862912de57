// The network message pages (zp_net_page_pool.h).
#include "net/zp_net_page_pool.h"

#include "base/binary_io.h"
#include "kernel/zp_log.h"

#include <cstring>

// Hands out reusable fixed-capacity pages and builds messages in them. A message starts with
// Begin, which writes the type at byte 0 and the total size at byte 4. Texts and zeroed words are
// then appended at usedSize, and each append rewrites the size in the header. ReleasePage makes
// the page available to GetPage again.
NetPagePool& NetPagePool::Global()
{
    static NetPagePool pool;
    return pool;
}

NetPage* NetPagePool::GetPage()
{
    for (const std::unique_ptr<NetPage>& page : m_pages)
        if (!page->inUse)
        {
            page->inUse = true;
            page->usedSize = 0;
            return page.get();
        }
    auto page = std::make_unique<NetPage>();
    page->data = std::make_unique<uint8_t[]>(NET_PAGE_SIZE);
    page->inUse = true;
    m_pages.push_back(std::move(page));
    // The vector owns pages through pointers, so this address stays valid when m_pages grows.
    return m_pages.back().get();
}

void NetPagePool::ReleasePage(NetPage* page)
{
    // A pointer that is not one of this pool's pages, null included, matches nothing and is
    // ignored.
    for (const std::unique_ptr<NetPage>& own : m_pages)
        if (own.get() == page)
        {
            StoreU32LE(own->data.get(), 0xFFFFFFFFu);
            StoreU32LE(own->data.get() + 4, 0xFFFFFFFFu);
            own->usedSize = 0;
            own->inUse = false;
        }
}

bool NetPagePool::Begin(NetPage& page, uint32_t type, uint32_t fixedSize)
{
    if (fixedSize < NET_HEADER_SIZE || fixedSize > NET_PAGE_SIZE)
        return false;
    // A reused page still holds old bytes; only the fixed part is cleared here, and appends
    // overwrite what follows.
    std::memset(page.data.get(), 0, fixedSize);
    page.usedSize = fixedSize;
    StoreU32LE(page.data.get(), type);
    StoreU32LE(page.data.get() + 4, fixedSize);
    return true;
}

int32_t NetPagePool::AddString(NetPage& page, const char* text, uint32_t& length)
{
    length = 0;
    if (!text || !*text)
        return -1;
    const size_t size = std::strlen(text) + 1;
    // The first test keeps the unsigned subtraction from wrapping.
    if (page.usedSize > NET_PAGE_SIZE || size > NET_PAGE_SIZE - page.usedSize)
    {
        LogError("network message too long: a text of %zu bytes does not fit after %u bytes", size, page.usedSize);
        return -1;
    }
    const uint32_t at = page.usedSize;
    std::memcpy(page.data.get() + at, text, size);
    page.usedSize += uint32_t(size);
    StoreU32LE(page.data.get() + 4, page.usedSize);
    length = uint32_t(size - 1);
    return int32_t(at);
}

bool NetPagePool::AddStringRef(NetPage& page, uint32_t fieldOffset, const char* text)
{
    if (fieldOffset + 4 > page.usedSize)
        return false;
    uint32_t length = 0;
    const int32_t at = AddString(page, text, length);
    if (at < 0)
    {
        // Zero marks no text: success for a null or empty one, false for one that did not fit.
        StoreU32LE(page.data.get() + fieldOffset, 0);
        return !text || !*text;
    }
    // The offset counts from the field itself: a field at 16 with its text at 48 stores 32.
    StoreU32LE(page.data.get() + fieldOffset, uint32_t(at - int32_t(fieldOffset)));
    return true;
}

int32_t NetPagePool::AddZeroWords(NetPage& page, uint32_t count)
{
    if (count == 0)
        return -1;
    // In 32 bits a count of 0x40000000 would wrap to 0 bytes and pass the check.
    const uint64_t bytes = uint64_t(count) * 4u;
    if (page.usedSize > NET_PAGE_SIZE || bytes > NET_PAGE_SIZE - page.usedSize)
    {
        LogError("network message too long: %u words do not fit after %u bytes", count, page.usedSize);
        return -1;
    }
    const uint32_t at = page.usedSize;
    std::memset(page.data.get() + at, 0, size_t(bytes));
    page.usedSize += uint32_t(bytes);
    StoreU32LE(page.data.get() + 4, page.usedSize);
    return int32_t(at);
}
