// The world map's own state in a network game: the land layers after a
// change of the land map, map objects placed during the game (with their
// action classes) and areas a side uncovers. The acting machine sends them
// as numbered messages; every other machine applies them in order.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"

#include <cstring>
#include <string>

namespace {

// Takes a page from the global pool and begins a message of the given id and fixed size in it. The
// word at offset 32 is filled with ones until the message gets its number. The caller owns the
// page and has to hand it back with ReleasePage after sending, also when the content did not fit.
NetPage* BeginMapMessage(uint32_t id, uint32_t size)
{
    NetPage* page = NetPagePool::Global().GetPage();
    NetPagePool::Begin(*page, id, size);
    StoreU32LE(page->data.get() + 32, 0xFFFFFFFFu);
    return page;
}

const char* ActionClassLogName(const GMMRVActionClass& object)
{
    return object.uniqueName.IsEmpty() ? "unknown" : object.uniqueName.GetText();
}

} // namespace

// Appends one {byte count, self-relative offset} slot per land layer and
// each layer's bytes, and stores the array reference at fieldOffset.
bool CoreNetGame::Net_WriteLandLayers(NetPage& page, uint32_t fieldOffset, const GMMRV_LOGIC_MAP& land)
{
    // Without layers nothing is appended and the reference at fieldOffset is left as the caller's
    // page has it; that counts as success.
    const uint32_t count = uint32_t(land.layers.size());
    if (count == 0)
        return true;
    const int32_t slots = NetPagePool::AddZeroWords(page, 2 * count);
    if (slots < 0)
        return false;
    uint8_t* m = page.data.get();
    StoreU32LE(m + fieldOffset, count);
    // Offsets count from the field that holds the array reference, not from the start of the
    // message. With fieldOffset 40 and the slots at 48, the word at 44 becomes 8.
    StoreU32LE(m + fieldOffset + 4, uint32_t(slots) - fieldOffset);
    for (uint32_t i = 0; i < count; ++i)
    {
        const CDynamicArray<uint8_t>& bytes = land.layers[i]->strength;
        const uint32_t slot = uint32_t(slots) + 8 * i;
        const uint32_t length = bytes.GetCount();
        if (length == 0)
            continue;
        // Space is taken in whole words, so a layer of 10 bytes takes (10 + 3) / 4 = 3 words. The
        // slot still records the true length of 10, and the two spare bytes stay zero.
        const int32_t at = NetPagePool::AddZeroWords(page, (length + 3) / 4);
        if (at < 0)
            return false;
        // The pointer is fetched again because appending to the page may have moved its buffer;
        // the slot and the data are therefore kept as offsets and not as pointers.
        m = page.data.get();
        std::memcpy(m + at, &bytes[0], length);
        StoreU32LE(m + slot, length);
        StoreU32LE(m + slot + 4, uint32_t(at) - slot);
    }
    return true;
}

// ------------------------------------------------------------------ terrain

void CoreNetGame::Net_SendTerrainSync()
{
    if (!Net_IsNetworkGame())
        return;
    NetPage* page = BeginMapMessage(GMMRV_NM_TERRAIN_SYNC, NM_TERRAIN_SYNC_SIZE);
    // A message whose layers did not all fit is dropped whole, since Net_WriteLandLayers may have
    // stopped with some of the slots filled.
    if (!Net_WriteLandLayers(*page, 40, core.worldScene.LogicMap))
        LogWarning("Net_SendTerrainSync: the land layers do not fit in one message");
    else
        SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

// Reads the array that Net_WriteLandLayers wrote at fieldOffset. Net_ApplyStartTurn calls it too,
// with the field at offset 68, so the warnings name the message by the id in its first word. False
// means that the message was refused.
bool CoreNetGame::Net_ApplyTerrainSync(const uint8_t* message, uint32_t size, uint32_t fieldOffset)
{
    GMMRV_LOGIC_MAP& land = core.worldScene.LogicMap;
    uint32_t count = 0, first = 0;
    if (!ReadMessageArray(message, size, fieldOffset, 8, count, first))
    {
        LogWarning("refused the land layers of message %u: their list leaves the message", LoadU32LE(message));
        return false;
    }
    // Every layer is checked before any is changed: a broken message leaves
    // the land as it was.
    const uint32_t hexCount = uint32_t(land.hexCount > 0 ? land.hexCount : 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0, bytes = 0;
        if (!ReadMessageArray(message, size, first + 8 * i, 1, length, bytes))
        {
            LogWarning("refused the land layers of message %u: layer %u leaves the message", LoadU32LE(message), i);
            return false;
        }
        // An empty layer is accepted and leaves the local layer empty. The length is compared with
        // the hex count when both are nonzero: on a map of 2400 hexes a layer of 2399 bytes is
        // refused.
        if (length != 0 && hexCount != 0 && length != hexCount)
        {
            LogWarning("refused the land layers of message %u: layer %u holds %u bytes for %u hexes",
                       LoadU32LE(message), i, length, hexCount);
            return false;
        }
    }
    if (count != land.layers.size())
        LogWarning("the land layers of message %u: %u sent, %u here", LoadU32LE(message), count,
                   uint32_t(land.layers.size()));
    // When the layer counts differ, the layers both machines have are replaced and the rest keep
    // their content. With 3 sent and 5 here, layers 0 to 2 change.
    for (uint32_t i = 0; i < count && i < land.layers.size(); ++i)
    {
        uint32_t length = 0, bytes = 0;
        ReadMessageArray(message, size, first + 8 * i, 1, length, bytes);
        CDynamicArray<uint8_t>& layer = land.layers[i]->strength;
        layer.RemoveAll();
        for (uint32_t k = 0; k < length; ++k)
            layer.Add(message[bytes + k]);
    }
    // The repaint follows the last layer, so it works from the complete new land.
    land.PaintLand();
    return true;
}

// ------------------------------------------------------------------ map objects

void CoreNetGame::Net_SendMakeMapObject(int32_t hex)
{
    if (!Net_IsNetworkGame())
        return;
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map || hex < 0 || !map->IsInside(uint32_t(hex)))
        return;
    const ZPHexCell& cell = map->GetCell(uint32_t(hex));
    const int32_t type = cell.objectType;
    // The type is an index into this map's own table of object types. The name travels in its
    // place, and the receiver hands that name to SetCellObject. An index outside the table gives
    // an empty name.
    const char* name = type >= 0 && uint32_t(type) < map->config.objectTypes.GetCount()
                           ? map->config.objectTypes[uint32_t(type)].name.GetText()
                           : "";
    Net_Trace("Net_SendMakeMapObject: '%s' at %u", name, uint32_t(hex));
    NetPage* page = BeginMapMessage(GMMRV_NM_MAKE_MAPOBJECT, NM_MAKE_MAPOBJECT_SIZE);
    StoreU32LE(page->data.get() + 40, uint32_t(hex));
    StoreU32LE(page->data.get() + 44, uint32_t(cell.objectAngle));
    bool fits = NetPagePool::AddStringRef(*page, 48, name);
    // This id stands when the hex has no action class. The kind at 52 then stays unset, and
    // Net_MakeActionClass on the other machine returns at once, leaving a plain hexmap object.
    StoreU32LE(page->data.get() + 56, 0xFFFFFFFFu);
    if (GMMRVActionClass* object = core.worldScene.FindMapObjectAtHex(hex))
    {
        std::string text = "{ ";
        object->WriteData(text, true, true);
        object->WriteItems(text);
        text += " }";
        StoreU32LE(page->data.get() + 56, uint32_t(object->networkId));
        // The first string that does not fit ends the chain and the message is not sent. The
        // profile name goes out only when the object has a profile, because the receiver takes an
        // empty name as "no profile".
        fits = fits && NetPagePool::AddStringRef(*page, 52, object->typeName.GetText()) &&
               NetPagePool::AddStringRef(*page, 60, ActionClassLogName(*object)) &&
               NetPagePool::AddStringRef(*page, 64, object->descriptionId.GetText()) &&
               NetPagePool::AddStringRef(*page, 68, object->profile ? object->profileName.GetText() : "") &&
               NetPagePool::AddStringRef(*page, 72, text.c_str());
        Net_Trace("   ... with Action Class: '%s' '%s' %u", ActionClassLogName(*object),
                  object->descriptionId.GetText(), uint32_t(object->networkId));
    }
    if (fits)
        SendNetworkMessage(0, page->data.get());
    else
        LogWarning("Net_SendMakeMapObject: the object at %d does not fit in one message", hex);
    NetPagePool::Global().ReleasePage(page);
}

// Returns false for a message that cannot be read, and true once it was read, even if placing the
// object failed. Such a failure means the machines no longer agree and goes to Net_Fatal.
bool CoreNetGame::Net_MakeMapObject(const uint8_t* message, uint32_t size)
{
    uint32_t hex = 0, placement = 0;
    std::string name;
    bool present = false;
    if (!ReadMessageU32(message, size, 40, hex) || !ReadMessageU32(message, size, 44, placement) ||
        !ReadMessageString(message, size, 48, name, present))
    {
        LogWarning("refused GMMRV_NM_MAKE_MAPOBJECT: a field leaves the message");
        return false;
    }
    // The action-class part is read whole before anything is placed.
    NetActionClassPart part;
    if (!ReadMessageString(message, size, 52, part.kind, present) ||
        !ReadMessageU32(message, size, 56, part.id) || !ReadMessageString(message, size, 60, part.name, present) ||
        !ReadMessageString(message, size, 64, part.description, present) ||
        !ReadMessageString(message, size, 68, part.profile, present) ||
        !ReadMessageString(message, size, 72, part.text, present))
    {
        LogWarning("refused GMMRV_NM_MAKE_MAPOBJECT: its action class leaves the message");
        return false;
    }
    Net_Trace("Net_MakeMapObject: '%s' at %u", name.c_str(), hex);
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map || !map->IsInside(hex) || name.empty())
    {
        // The acting machine placed an object this one cannot: the maps
        // differ.
        Net_Fatal();
        return true;
    }
    // The old object is taken off the cell first, so the new one meets an empty cell.
    map->RemoveCellObject(hex);
    if (!map->SetCellObject(hex, name.c_str(), int32_t(placement)))
    {
        Net_Fatal();
        return true;
    }
    Net_MakeActionClass(int32_t(hex), part);
    return true;
}

// Builds the action class under the network id the sender gave it. An empty kind means the hex
// object has none and gives null without an error; a kind that CreateMapObject cannot make is
// fatal.
GMMRVActionClass* CoreNetGame::Net_MakeActionClass(int32_t hex, const NetActionClassPart& part)
{
    if (part.kind.empty())
        return nullptr;
    Net_Trace("Net_MakeActionClass: '%s' '%s' %u", part.name.c_str(), part.description.c_str(), part.id);
    GMMRVActionClass* object = core.worldScene.CreateMapObject(part.kind.c_str());
    if (!object)
    {
        Net_Fatal();
        return nullptr;
    }
    object->SetHex(hex);
    object->profile = part.profile.empty() ? nullptr : FindMapObjectProfile(part.profile.c_str());
    // Without a hexmap the centre stays at the origin.
    Vector3 centre{0.0f, 0.0f, 0.0f};
    if (ZPHexmap* map = core.worldScene.GetHexmap())
        map->GetCellCenter(uint32_t(hex), centre);
    // The scene object is the profile's, as when the map was loaded.
    object->Init(part.profile.empty() ? part.name.c_str() : part.profile.c_str(), centre);
    object->descriptionId = part.description.c_str();
    object->networkId = int32_t(part.id);
    if (MRVTOWN* town = MRVTOWN::FromId(object->ownId))
        static_cast<UnitTown&>(*town).networkId = int32_t(part.id);
    // Every machine counts network ids for itself, and the sender's id must be the next one here.
    // With the counter at 11 the message has to carry 12; an id of 13 shows that an object was
    // made on one machine and not on the other.
    ++netIdCounter;
    if (netIdCounter != part.id)
    {
        Net_Trace("Net_MakeActionClass: id %u, the local counter is %u", part.id, netIdCounter);
        Net_Fatal();
    }
    netActionClasses.Add(object->ownId);
    if (MRVTOWN* town = MRVTOWN::FromId(object->ownId))
    {
        if (object->profile)
            LoadMapObjectDesc(*object, part.profile.c_str());
        core.worldScene.AddTown(town->ownId);
    }
    // The sender's text goes in last, after Init and the profile's description, so that neither of
    // them overwrites the values it sets.
    if (!part.text.empty())
        Net_PutActionClassData(*object, part.text.c_str());
    return object;
}

// ------------------------------------------------------------------ uncovered areas

bool CoreNetGame::Net_ApplyLightHistoryArea(const uint8_t* message, uint32_t size)
{
    uint32_t sideId = 0, hex = 0, radius = 0;
    // The flag at offset 52 is a single byte, so the message needs at least 53 bytes and not a
    // whole further word.
    if (!ReadMessageU32(message, size, 40, sideId) || !ReadMessageU32(message, size, 44, hex) ||
        !ReadMessageU32(message, size, 48, radius) || size < 53)
    {
        LogWarning("refused GMMRV_NM_LIGHT_HISTORY_AREA: a field leaves the message");
        return false;
    }
    // A side that is not found here leaves nothing to uncover; the message still counts as
    // handled.
    MRV_PLAYSIDE* side = FindPlaysideByNetId(sideId, true);
    if (!side)
        return true;
    const ZPHexmap* map = core.worldScene.GetHexmap();
    // Width plus height is the largest radius accepted: on a 60 by 40 map 100 passes and 101 is
    // refused. The limit also keeps a huge unsigned value from turning negative in the cast to
    // int32_t below.
    if (!map || !map->IsInside(hex) || radius > map->width + map->height)
    {
        LogWarning("refused GMMRV_NM_LIGHT_HISTORY_AREA: hex %u radius %u lie outside the map", hex, radius);
        return false;
    }
    side->RevealArea(int32_t(hex), int32_t(radius), message[52] != 0, map->width);
    return true;
}
