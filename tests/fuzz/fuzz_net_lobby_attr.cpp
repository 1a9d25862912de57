// Reads any input as a ZP_NM_LOBBY_ATTR lobby chat entry: the reader refuses
// what it cannot read whole (strings outside the message or without a NUL,
// a wrong size, an unknown kind); what it reads builds again into a message
// that reads back to the same fields, and applying it to a lobby cache keeps
// the cache free of removed attributes.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_steam.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <vector>

namespace fuzz_net_lobby_attr {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static NetPagePool pool;
    if (size > 8192)
        return 0;
    LobbyAttrMessage attr;
    std::string reason;
    if (!ReadLobbyAttrMessage(data, uint32_t(size), attr, reason))
        return 0;
    if (LoadU32LE(data + 4) != size || attr.kind > 6)
        std::abort();
    NetPage* page = pool.GetPage();
    if (!BuildLobbyAttrMessage(*page, attr.ownerId, attr.kind, attr.name.c_str(), attr.value.c_str()))
        std::abort();
    LobbyAttrMessage again;
    if (!ReadLobbyAttrMessage(page->data.get(), page->usedSize, again, reason))
        std::abort();
    if (again.kind != attr.kind || again.ownerId != attr.ownerId)
        std::abort();
    if (attr.kind != 5 && again.name != attr.name)
        std::abort();
    if (attr.kind != 0 && attr.kind != 5 && again.value != attr.value)
        std::abort();
    pool.ReleasePage(page);
    LobbyAttributeSet set;
    set.Set("x", "1");
    set.Set("y", "2");
    set.Apply(attr.kind, attr.name, attr.value);
    for (const LobbyAttribute& attribute : set.attributes)
        if (attribute.removed)
            std::abort();
    return 0;
}

} // namespace fuzz_net_lobby_attr

ZP_FUZZ_TARGET(fuzz_net_lobby_attr)
