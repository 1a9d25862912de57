#pragma once
// NetPagePool: the 1 MB pages every network message is built in. A message is
// written at the start of a page; the page keeps how much of it is used, and
// the message's size field (bytes 4 to 7) always equals that count once a
// writer has added to it. Pages are reused: GetPage hands out the first unused
// page, else a new one; the pool keeps its pages for its whole life.
//
// Every message starts with the 12-byte header {u32 type, u32 size, u32
// sequence}; a string inside a body is an i32 counted from the offset field
// itself to the first character (0: no string), NUL-terminated inside the
// message.

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t NET_PAGE_SIZE = 1u << 20;
constexpr uint32_t NET_HEADER_SIZE = 12;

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

    // The pool of the program's messages.
    static NetPagePool& Global();

    // The first unused page (emptied: used size 0), else a new zeroed one;
    // marked in use until ReleasePage.
    NetPage* GetPage();
    // Gives a page back for reuse: type and size become 0xFFFFFFFF, the used
    // count 0. A page not of this pool changes nothing.
    void ReleasePage(NetPage* page);
    uint32_t GetPageCount() const { return uint32_t(m_pages.size()); }

    // Starts a message of that type with a zeroed fixed part of fixedSize
    // bytes (header included); false when it does not fit in a page.
    static bool Begin(NetPage& page, uint32_t type, uint32_t fixedSize);
    // Appends the text with its NUL and answers its offset in the page (-1
    // and length 0 for a null or empty text). A text that would run past the
    // page end is refused with a log line: -1, nothing written.
    static int32_t AddString(NetPage& page, const char* text, uint32_t& length);
    // Appends the text and stores its self-relative offset in the field at
    // fieldOffset (0 for a null or empty text); false when refused.
    static bool AddStringRef(NetPage& page, uint32_t fieldOffset, const char* text);
    // Reserves count zero-filled 32-bit words at the end and answers their
    // offset (-1 for a count of 0, or when they would run past the page end:
    // then with a log line and nothing written).
    static int32_t AddZeroWords(NetPage& page, uint32_t count);

private:
    std::vector<std::unique_ptr<NetPage>> m_pages;
};
