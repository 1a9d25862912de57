#pragma once
// NetPagePool: the 1 MB pages network messages are built in. A message is
// written at the start of a page; the page keeps how much of it is used.
// Pages are reused: GetPage hands out the first unused page, else a new one.

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t NET_PAGE_SIZE = 1u << 20;

struct NetPage
{
    std::unique_ptr<uint8_t[]> data;
    uint32_t usedSize = 0;
    bool inUse = false;
};

class NetPagePool
{
public:
    NetPagePool() = default;
    NetPagePool(const NetPagePool&) = delete;
    NetPagePool& operator=(const NetPagePool&) = delete;

    // The first unused page (emptied: used size 0), else a new zeroed one;
    // marked in use until ReleasePage.
    NetPage* GetPage();
    // Gives a page back for reuse; a page not of this pool changes nothing.
    void ReleasePage(NetPage* page);
    uint32_t GetPageCount() const { return uint32_t(m_pages.size()); }

private:
    std::vector<std::unique_ptr<NetPage>> m_pages;
};
