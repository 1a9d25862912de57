// The network message pages (zp_net_page_pool.h).
#include "net/zp_net_page_pool.h"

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
    return m_pages.back().get();
}

void NetPagePool::ReleasePage(NetPage* page)
{
    for (const std::unique_ptr<NetPage>& own : m_pages)
        if (own.get() == page)
            own->inUse = false;
}
