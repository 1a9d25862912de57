// The mission lobby: catalogue look-ups, the lobby room, attribute requests,
// the set-up rebuilt from the lobby data and the numbered game messages.

#include "net/zp_net_lobby.h"

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message_frame.h"
#include "net/zp_net_mod_exchange.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_replay.h"
#include "net/zp_net_return.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <strings.h>

// Brings several machines to agreement on a map, sides and settings, then starts one game and
// carries its numbered messages. A change travels as a request in the lobby chat; the machine
// responsible for the key checks it, writes lobby or member data and acknowledges, and the set-up
// is rebuilt from that data. MissionLobby checks a message's source, shows it to its LobbyRoom,
// which keeps the members and the start handshake, then calls the handler for its type. The start
// runs from the "start" lobby value through mutual connection checks to a start message that fixes
// priorities and slots; after it, syncing from the lobby data stops.
const char* const RaceKeys[6] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};

// The position in RaceKeys is the race number used in map entries, so the order of that table must
// not change. Case is ignored: "Elves" gives 2, an unknown or empty key gives -1, and 0 is the
// neutral race, which callers often have to rule out themselves.
int32_t RaceIndexOfKey(const std::string& key)
{
    for (int32_t i = 0; i < 6; ++i)
        if (strcasecmp(RaceKeys[i], key.c_str()) == 0)
            return i;
    return -1;
}

namespace {

bool SameTextNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && TextEqualNoCase(a.c_str(), b.c_str());
}

// Reading stops at the first character that is no digit, so "12abc" gives 12 and an empty text
// gives 0. A lobby value that is not set can therefore not be told from a stored 0.
uint32_t TextToU32(const std::string& text)
{
    return uint32_t(std::strtoul(text.c_str(), nullptr, 10));
}

// Five decimals in plain notation, so 1.5 becomes "1.50000"; ReadGameSettings turns such texts
// back into numbers with atof.
std::string FloatText(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5f", double(value));
    return buffer;
}

// Appends a NUL-terminated text to a message and stores its self-relative
// offset at fieldOffset.
void AppendText(std::vector<uint8_t>& message, uint32_t fieldOffset, const std::string& text)
{
    // The text starts at the old end of the message. With 60 bytes and the key "map" for the field
    // at 52, the text lands at 60, the field receives 8 and the total length becomes 64.
    const uint32_t at = uint32_t(message.size());
    message.insert(message.end(), text.begin(), text.end());
    message.push_back(0);
    // The data pointer is taken after the insertions, since growing the vector can move its
    // storage. The length at offset 4 is renewed too, so the message is consistent after each
    // appended text.
    StoreU32LE(message.data() + fieldOffset, uint32_t(int32_t(at) - int32_t(fieldOffset)));
    StoreU32LE(message.data() + 4, uint32_t(message.size()));
}

} // namespace

// ---------------------------------------------------------------- catalogue

const LobbyMapEntry* MapCatalogue::FindMap(const MapCatalogueList& catalogue, const std::string& id)
{
    // The first match wins, and the result points into the list itself: it must not be kept across
    // an insertion, which may move the entries.
    for (const LobbyMapEntry& entry : catalogue)
        if (SameTextNoCase(entry.id, id))
            return &entry;
    return nullptr;
}

// Answers whether the catalogue knows the map, not whether the files agree: a known map with other
// contents still gives true, with sameDigests false. SyncFromLobby uses the two answers separately
// to tell "no such map" from "a different map". On false the entry passed in is left as it was.
bool MapCatalogue::EntryOfMapValue(const MapCatalogueList* catalogue, const std::string& text, LobbyMapEntry& map,
                                   bool& sameDigests)
{
    std::string name;
    ModDigests digests;
    sameDigests = false;
    const LobbyMapEntry* entry = nullptr;
    if (!ParseMapValue(text, name, digests) || !catalogue || !(entry = FindMap(*catalogue, name)))
        return false;
    map = *entry;
    // The local file is hashed now: it may have changed since the catalogue
    // was read.
    ModDigests local;
    // When the file cannot be hashed the digests of the catalogue stay in the entry and
    // sameDigests remains false, so an unreadable file does not count as a match.
    if (FileDigests(*entry, local))
    {
        map.digests = local;
        sameDigests = local == digests;
    }
    // Races are put in ascending number order whatever order the map file lists them in: {3, 1}
    // becomes {1, 3}. GetFreeRaces walks this order, so the first free race it offers is the one
    // with the lowest number.
    std::sort(map.races.begin(), map.races.end());
    return true;
}

namespace {

// A function-local static is built on first use, so SetSources may run during start-up in whatever
// order. Until it is set the reader is empty, and the catalogue loaders answer false.
MapAttributeReader& CatalogueReader()
{
    static MapAttributeReader reader;
    return reader;
}

MapFileLister& CatalogueLister()
{
    static MapFileLister lister;
    return lister;
}

MapFileDigester& CatalogueDigester()
{
    static MapFileDigester digester;
    return digester;
}

// The map title: the text of the title id, the map id when it has none;
// the id itself without the texts.
std::string MapTitle(const std::string& titleId, const std::string& mapId)
{
    if (titleId.empty())
        return mapId;
    return g_translate ? TranslateText(titleId.c_str(), mapId.c_str()) : titleId;
}

// The file name without folder and extension.
std::string MapIdOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Just the last dot ends the name: "resources/isle.v2.map" gives "isle.v2". The folder is cut
    // first, so a dot in a folder name cannot shorten the result.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace

void MapCatalogue::SetSources(const MapAttributeReader& reader, const MapFileLister& lister)
{
    CatalogueReader() = reader;
    CatalogueLister() = lister;
}

// Admits a map to the multiplayer catalogue when it carries the hotseat mark and at least one
// playable side. The entry is written after these checks, so a caller's entry is untouched when
// the answer is false.
bool MapCatalogue::ReadMapInfo(const std::string& path, LobbyMapEntry& entry, const MapAttributeReader& reader)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    if (!reader || !reader(path, attributes))
        return false;
    bool hotseat = false;
    std::string title;
    std::string minimap;
    std::vector<int32_t> races;
    for (const auto& attribute : attributes)
    {
        // The presence of the attribute is enough here and its value is not read; LoadMapInfo, by
        // contrast, looks at the number.
        if (SameTextNoCase(attribute.first, "hotseatmap"))
            hotseat = true;
        else if (SameTextNoCase(attribute.first, "network_playside"))
        {
            const int32_t race = RaceIndexOfKey(attribute.second);
            // The test above zero leaves out unknown races (-1) and the neutral one (0). A side
            // named twice is entered once, because the number of races later becomes the member
            // limit of the lobby.
            if (race > 0 && std::find(races.begin(), races.end(), race) == races.end())
                races.push_back(race);
        }
        else if (SameTextNoCase(attribute.first, "mission_name"))
            title = attribute.second;
        else if (SameTextNoCase(attribute.first, "Minimap"))
            minimap = attribute.second;
    }
    if (!hotseat || races.empty())
        return false;
    entry = LobbyMapEntry();
    entry.id = MapIdOfPath(path);
    entry.path = path;
    entry.title = MapTitle(title, entry.id);
    entry.minimap = minimap;
    entry.races = races;
    entry.mod = GetModifications().GetMapModRecord(path.c_str());
    entry.digests = entry.mod.digests;
    return true;
}

// Collects the maps for a single player: not marked as hotseat, marked as single or named in the
// admitted list, and with a known player side. Entries are appended without a check for equal ids,
// unlike in AddEntry, and a file whose attributes cannot be read is passed over.
bool MapCatalogue::LoadMapInfo(MapCatalogueList& list, const std::vector<std::string>& admitted,
                               const MapAttributeReader& reader, const MapFileLister& lister)
{
    if (!reader || !lister)
        return false;
    for (const std::string& path : lister("resources\\"))
    {
        std::vector<std::pair<std::string, std::string>> attributes;
        if (!reader(path, attributes))
            continue;
        // The first of each name counts, as a look-up by name finds it.
        auto value = [&](const char* name) -> const std::string* {
            for (const auto& attribute : attributes)
                if (SameTextNoCase(attribute.first, name))
                    return &attribute.second;
            return nullptr;
        };
        const std::string* hotseat = value("hotseatmap");
        if (hotseat && std::atoi(hotseat->c_str()) != 0)
            continue;
        LobbyMapEntry entry;
        entry.id = MapIdOfPath(path);
        const std::string* single = value("singlemap");
        // The admitted names can add a map that lacks the single mark but cannot take one out,
        // since the flag is only ever turned on in the loop.
        bool admit = single && std::atoi(single->c_str()) != 0;
        for (const std::string& name : admitted)
            admit = admit || SameTextNoCase(name, entry.id);
        const std::string* side = value("playerside");
        // A missing side gives -1 and rejects the map. Unlike in ReadMapInfo the neutral race (0)
        // is accepted here.
        const int32_t race = side ? RaceIndexOfKey(*side) : -1;
        if (!admit || race < 0)
            continue;
        entry.path = path;
        const std::string* title = value("mission_name");
        entry.title = MapTitle(title ? *title : std::string(), entry.id);
        entry.races.push_back(race);
        const std::string* minimap = value("Minimap");
        if (minimap && !minimap->empty() && *minimap != "(null)")
            entry.minimap = *minimap;
        else
        {
            // Without a usable minimap the emblem of the player's race stands in: race 1 looks up
            // "resource_emblem_empire". A resource that is not found leaves the field empty.
            const std::string key = std::string("resource_emblem_") + RaceKeys[race];
            const char* emblem = GetResourceString(key.c_str());
            entry.minimap = emblem ? emblem : "";
        }
        list.push_back(entry);
    }
    return true;
}

bool MapCatalogue::LoadMapInfo(MapCatalogueList& list, const std::vector<std::string>& admitted)
{
    return LoadMapInfo(list, admitted, CatalogueReader(), CatalogueLister());
}

void MapCatalogue::SetDigester(const MapFileDigester& digester)
{
    CatalogueDigester() = digester;
}

MapFileDigester MapCatalogue::Digester()
{
    return CatalogueDigester();
}

// Without a digester the digests recorded when the catalogue was read are taken and the call
// succeeds, so comparisons still work on those. With one, the file is hashed anew at each call,
// and failure is passed on to the caller.
bool MapCatalogue::FileDigests(const LobbyMapEntry& entry, ModDigests& digests)
{
    if (!CatalogueDigester())
    {
        digests = entry.digests;
        return true;
    }
    digests = ModDigests();
    return CatalogueDigester()(entry.path, digests);
}

// Adds to the list that is passed in rather than replacing it. Files that are no multiplayer maps
// are skipped quietly, and true means that the sources were there, not that a map was found.
bool MapCatalogue::Load(MapCatalogueList& catalogue, const MapAttributeReader& reader, const MapFileLister& lister)
{
    if (!reader || !lister)
        return false;
    for (const std::string& path : lister("resources/"))
    {
        LobbyMapEntry entry;
        if (ReadMapInfo(path, entry, reader))
            AddEntry(catalogue, entry);
    }
    return true;
}

bool MapCatalogue::Load(MapCatalogueList& catalogue)
{
    return Load(catalogue, CatalogueReader(), CatalogueLister());
}

const LobbyMapEntry& MapCatalogue::EmptyEntry()
{
    static const LobbyMapEntry empty;
    return empty;
}

// Ids must stay unique because map values and look-ups name a map by id alone. The entry already
// present is kept and the later one dropped with a warning, so the order of the file lister
// decides between duplicates.
bool MapCatalogue::AddEntry(MapCatalogueList& catalogue, const LobbyMapEntry& entry)
{
    if (const LobbyMapEntry* there = FindMap(catalogue, entry.id))
    {
        LogWarning("Multiplayer maps '%s' and '%s' has same ID '%s'", entry.path.c_str(), there->path.c_str(),
                   entry.id.c_str());
        return false;
    }
    catalogue.push_back(entry);
    return true;
}

std::string MapCatalogue::FormatMapValue(const LobbyMapEntry& entry)
{
    return FormatModList(entry.id.c_str(), entry.digests, nullptr).GetText();
}

// The inverse of FormatMapValue. A text that parses but yields an empty name is refused as well;
// by then name and digests have been overwritten, so they are not to be used after false.
bool MapCatalogue::ParseMapValue(const std::string& text, std::string& name, ModDigests& digests)
{
    CString parsed;
    ModRecord record;
    if (!ParseModList(text.c_str(), parsed, digests, record))
        return false;
    name = parsed.GetText();
    return !name.empty();
}

// ---------------------------------------------------------------- messages

bool IsNilGuid(const NetGuid& guid)
{
    for (uint8_t b : guid)
        if (b)
            return false;
    return true;
}

// A nil identifier is what the request methods return when nothing was sent, so one drawn by
// chance is thrown away and drawn again. The two random 64-bit words fill the 16 bytes.
NetGuid MakeNetGuid()
{
    static std::mt19937_64 generator{std::random_device{}()};
    NetGuid guid{};
    do
    {
        const uint64_t a = generator();
        const uint64_t b = generator();
        std::memcpy(guid.data(), &a, 8);
        std::memcpy(guid.data() + 8, &b, 8);
    } while (IsNilGuid(guid));
    return guid;
}

// The key is appended before the value, each with its own offset field at 52 and 56. The fixed
// fields are filled by position first; AppendText then only grows the message behind them.
bool BuildAttrRequest(std::vector<uint8_t>& out, const AttrRequest& request)
{
    out = NewNetMessage(ZP_NM_LOBBY_ATTR_CHNG_REQ, NM_ATTR_CHNG_REQ_SIZE);
    StoreU64LE(out.data() + 20, request.requester);
    StoreU64LE(out.data() + 28, request.target);
    std::memcpy(out.data() + 36, request.guid.data(), 16);
    AppendText(out, 52, request.key);
    AppendText(out, 56, request.value);
    return true;
}

// The key must be present, while an absent value is read as an empty text. That matters for a side
// request, where empty means giving up the side. The output may be partly filled when the answer
// is false.
bool ReadAttrRequest(const uint8_t* message, uint32_t size, AttrRequest& out, std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_ATTR_CHNG_REQ_SIZE, reason))
        return false;
    bool present = false;
    if (!ReadMessageString(message, size, 52, out.key, present) || !present)
    {
        reason = "the key leaves the message";
        return false;
    }
    if (!ReadMessageString(message, size, 56, out.value, present))
    {
        reason = "the value leaves the message";
        return false;
    }
    if (!present)
        out.value.clear();
    out.lobbyId = LoadU64LE(message + 12);
    out.requester = LoadU64LE(message + 20);
    out.target = LoadU64LE(message + 28);
    std::memcpy(out.guid.data(), message + 36, 16);
    return true;
}

bool ReadAttrAck(const uint8_t* message, uint32_t size, AttrAck& out, std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_ATTR_CHNG_ACK_SIZE, reason))
        return false;
    out.lobbyId = LoadU64LE(message + 12);
    std::memcpy(out.guid.data(), message + 20, 16);
    out.result = message[36];
    // Only 0 and 1 are known results; another byte makes the whole acknowledgement invalid rather
    // than being read as success.
    if (out.result > 1)
    {
        reason = "result neither 0 nor 1";
        return false;
    }
    return true;
}

bool ReadMissionStart(const uint8_t* message, uint32_t size, std::vector<StartRecord>& out, uint8_t& withState,
                      std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_MISSION_START_SIZE, reason))
        return false;
    const uint32_t count = LoadU32LE(message + 32);
    // The offset of the records counts from byte 32, not from the field at 36 that holds it;
    // StartGame writes it the same way. It is read as signed and widened to 64 bits, so a negative
    // offset is caught below.
    const int64_t at = 32 + int64_t(int32_t(LoadU32LE(message + 36)));
    // The count is limited by the message size before anything is allocated or multiplied, as a
    // record takes 12 bytes. The records must begin behind the fixed part and end within the
    // message.
    if (count > size / 12 || at < NM_MISSION_START_SIZE || at + int64_t(count) * 12 > int64_t(size))
    {
        reason = "the records leave the message";
        return false;
    }
    out.clear();
    std::vector<uint8_t> seen(count, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        StartRecord record;
        record.id = LoadU64LE(message + at + 12 * i);
        record.priority = LoadU32LE(message + at + 12 * i + 8);
        // Priorities must be a permutation of 0 to count - 1, because they become slot numbers.
        // With two records, 1 and 0 pass, 0 and 0 fail on the second record, and 0 and 2 fail the
        // range test.
        if (record.priority >= count || seen[record.priority])
        {
            reason = "the priorities are no permutation";
            return false;
        }
        seen[record.priority] = 1;
        out.push_back(record);
    }
    withState = message[40];
    return true;
}

bool ReadCommCheck(const uint8_t* message, uint32_t size, uint64_t& sender, std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_COMM_CHECK_SIZE, reason))
        return false;
    sender = LoadU64LE(message + 16);
    return true;
}

bool ReadHistoryRequest(const uint8_t* message, uint32_t size, uint64_t& sender, uint32_t& first, uint32_t& last,
                        std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_REQUEST_HISTORY_SIZE, reason))
        return false;
    sender = LoadU64LE(message + 12);
    first = LoadU32LE(message + 20);
    last = LoadU32LE(message + 24);
    // Both ends belong to the range, so first equal to last asks for a single message.
    if (first > last)
    {
        reason = "first above last";
        return false;
    }
    return true;
}

bool ReadChatEntry(const uint8_t* message, uint32_t size, uint64_t& sender, std::string& text, std::string& first,
                   std::string& second, uint8_t& notice, std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_CHAT_MSG_MIN_SIZE, reason))
        return false;
    bool present = false;
    // The three texts are the text itself and two parameters. One that is absent is no error here;
    // what is refused is an offset that leads out of the message.
    if (!ReadMessageString(message, size, 28, text, present) || !ReadMessageString(message, size, 32, first, present) ||
        !ReadMessageString(message, size, 36, second, present))
    {
        reason = "a text leaves the message";
        return false;
    }
    sender = LoadU64LE(message + 20);
    notice = message[40];
    if (notice > 1)
    {
        reason = "bad notice flag";
        return false;
    }
    return true;
}

// Rounds up, so a started period still counts: a delay of 5, a timer at 1.2 and a period of 1 give
// 3.8 and thus 4. Once the timer has reached the delay the answer is 0.
int32_t CountdownSeconds(float startTimer, float startDelay, float period)
{
    if (period <= 0.f)
        return 0;
    const double value = std::ceil((double(startDelay) - double(startTimer)) / double(period));
    // The condition is written in the negative so that a value that is not a number also ends
    // here; a plain comparison with <= would let it through to the conversion.
    if (!(value > 0.0))
        return 0;
    // Converting a double beyond the range of int32_t is undefined in C++, hence the ceiling
    // before the cast.
    return value > 1e9 ? 1000000000 : int32_t(value);
}

// ---------------------------------------------------------------- room

LobbyRoom::LobbyRoom(MissionLobby& lobby, ZP_NET_STEAM& net, uint64_t id, uint8_t invited, uint8_t loaded,
                     const MapCatalogueList* mapCatalogue)
    : catalogue(mapCatalogue), loadedGame(loaded), lobbyId(id), m_lobby(&lobby), m_net(net)
{
    members.reserve(10);
    // Every message stored in order goes to the replay file as well.
    stream.onStored = [this](const uint8_t* message) { AppendReplay(message); };
    // The callback set just before captures this, so the room must stay at one address for as long
    // as the stream can call it. Without a valid lobby id the room asks the network layer for
    // nothing here.
    if (IsValidNetId(lobbyId))
    {
        uint64_t owner = 0;
        m_net.GetLobbyOwner(owner, lobbyId);
        // SetAccess needs ownership to be settled and writes the initial access value. It comes
        // before UpdateMembers, which reads the access back from the lobby data.
        if (owner == LocalId())
        {
            ownerId = owner;
            inLobby = 1;
            SetAccess(0);
        }
        m_net.SetLocalMemberData(lobbyId, "invited", UIntToText(invited));
        UpdateMembers();
    }
}

// A room without a lobby: there is no MissionLobby to deliver to, and stored messages are not
// passed to a replay file, since the callback is set in the other constructor alone.
LobbyRoom::LobbyRoom(ZP_NET_STEAM& offline, const MapCatalogueList* mapCatalogue)
    : catalogue(mapCatalogue), m_net(offline)
{
}

LobbyRoom::~LobbyRoom() = default;

uint64_t LobbyRoom::LocalId() const
{
    uint64_t id = 0;
    return m_net.GetLocalId(id);
}

std::string LobbyRoom::PersonaName(uint64_t id)
{
    std::string name;
    m_net.GetPersonaName(name, id);
    return name;
}

std::string LobbyRoom::LobbyData(const char* key)
{
    std::string value;
    m_net.GetLobbyData(value, lobbyId, key);
    return value;
}

std::string LobbyRoom::MemberData(uint64_t member, const char* key)
{
    std::string value;
    m_net.GetLobbyMemberData(value, lobbyId, member, key);
    return value;
}

// Ownership needs a valid lobby, presence in it and a valid owner that equals the local id. It
// relies on the values from the last UpdateMembers; CurrentOwner asks the network layer instead.
bool LobbyRoom::IsOwner() const
{
    return IsValidNetId(lobbyId) && inLobby && IsValidNetId(ownerId) && ownerId == LocalId();
}

// Rebuilds the member list from the network layer, then the access value and the full flag, which
// depends on the new number of members. Pointers from FindMember do not survive this call.
void LobbyRoom::UpdateMembers()
{
    const uint64_t before = ownerId;
    m_net.GetLobbyOwner(ownerId, lobbyId);
    const uint64_t local = LocalId();
    inLobby = m_net.IsUserInLobby(lobbyId, local) ? 1 : 0;
    // The check marks of members who stay are kept: a refresh during the
    // start handshake (every machine refreshes when the start is set) must
    // not lose checks that already arrived.
    const std::vector<LobbyMember> previous = std::move(members);
    members.clear();
    const int32_t count = m_net.GetNumLobbyMembers(lobbyId);
    for (int32_t i = 0; i < count; ++i)
    {
        LobbyMember member;
        m_net.GetLobbyMemberByIndex(member.id, lobbyId, i);
        member.name = PersonaName(member.id);
        // The owner counts as ready and invited whatever his member data says, so the readiness
        // checks wait for the other members only.
        if (member.id == ownerId)
            member.ready = member.invited = 1;
        else
        {
            member.ready = TextToInt(MemberData(member.id, "ready").c_str()) != 0 ? 1 : 0;
            member.invited = TextToInt(MemberData(member.id, "invited").c_str()) != 0 ? 1 : 0;
        }
        for (const LobbyMember& was : previous)
            if (was.id == member.id)
            {
                member.checkRequestReceived = was.checkRequestReceived;
                member.checkAcknowledged = was.checkAcknowledged;
            }
        members.push_back(member);
    }
    // The notice is sent by the machine that has just become owner, so it appears once in the
    // chat. An owner of 0 before means the list is being filled for the first time, which is no
    // change of ownership.
    if (ownerId != before && IsOwner() && before != 0)
    {
        const std::string name = PersonaName(local);
        PostNotice(name.c_str(), "net_im_lobby_owner", nullptr);
    }
    access = uint32_t(TextToInt(LobbyData("access").c_str()));
    UpdateFull();
}

LobbyMember* LobbyRoom::FindMember(uint64_t id)
{
    for (LobbyMember& member : members)
        if (member.id == id)
            return &member;
    return nullptr;
}

// Sends the request as a lobby chat message and changes nothing locally; the change comes when the
// responsible machine has handled it. The returned identifier matches the later acknowledgement,
// and a nil one means that nothing was sent.
NetGuid LobbyRoom::RequestMemberAttribute(uint64_t target, const std::string& key, const std::string& value)
{
    if (!IsValidNetId(lobbyId) || !inLobby)
        return NetGuid{};
    AttrRequest request;
    request.requester = LocalId();
    request.target = target;
    request.guid = MakeNetGuid();
    request.key = key;
    request.value = value;
    std::vector<uint8_t> message;
    BuildAttrRequest(message, request);
    if (!m_net.SendLobbyChatMsg(lobbyId, message.data()))
        return NetGuid{};
    return request.guid;
}

// Target 0 stands for the lobby itself, since requests for members carry a member id or a computer
// player's number from 1 up.
NetGuid LobbyRoom::RequestLobbyAttribute(const std::string& key, const std::string& value)
{
    return RequestMemberAttribute(0, key, value);
}

NetGuid LobbyRoom::RequestStart()
{
    if (!IsOwner() || starting || started)
        return NetGuid{};
    // Acknowledgements of an earlier, aborted start must be gone before the new one is set.
    // Otherwise Update could begin the game on marks from the last attempt.
    for (LobbyMember& member : members)
        member.checkAcknowledged = 0;
    return RequestLobbyAttribute("start", "1");
}

// Values other than 1 take the start back and tell why: 2 is an abort by a player, 3 a failed
// connection and 4 a change among the members. Outside the handshake there is nothing to take
// back.
NetGuid LobbyRoom::RequestStartValue(uint32_t reason)
{
    if (!starting)
        return NetGuid{};
    return RequestLobbyAttribute("start", UIntToText(reason));
}

void LobbyRoom::ReturnToLobby()
{
    // The flags are cleared first because SetAccess does nothing while a start or a game is under
    // way; the other order would leave the lobby type as the start had set it.
    started = starting = 0;
    if (IsOwner())
    {
        m_net.SetLobbyData(lobbyId, "start", "0");
        m_net.SetSearchLobbyData(lobbyId, "start", "0");
        m_net.SetLobbyJoinable(lobbyId, true);
        SetAccess(access);
    }
    m_net.SetLocalMemberData(lobbyId, "ready", "0");
    const std::string name = PersonaName(LocalId());
    PostNotice(name.c_str(), "net_returned_to_lobby", nullptr);
}

// A message to the local machine goes straight into the lobby's own message path, marked as coming
// from this peer, and is handled before the call returns. Callers must therefore expect their
// state to change during the call.
void LobbyRoom::SendPeer(uint64_t peer, uint8_t* message)
{
    if (peer == LocalId())
    {
        if (m_lobby)
            m_lobby->OnMessageFrom(message, {NetSourceKind::Peer, peer, 0});
        return;
    }
    m_net.SendMessage(peer, message);
}

// Turns the "start" value in the lobby data into the local handshake. It acts on the change alone:
// repeated syncs with the same value send no second round of checks. The list of start players
// must be up to date before it is called.
void LobbyRoom::FollowStart()
{
    if (started)
        return;
    const bool set = TextToInt(LobbyData("start").c_str()) != 0;
    const uint64_t local = LocalId();
    if (!starting && set)
    {
        // The players given a side take part; an outsider is kicked, and
        // whether he answers does not matter.
        for (const LobbyMember& member : std::vector<LobbyMember>(members))
        {
            if (member.id == local || !IsStartPlayer(member.id))
                continue;
            std::vector<uint8_t> check = NewNetMessage(GMMRV_NM_COMM_CHECK_REQ, NM_COMM_CHECK_SIZE);
            StoreU64LE(check.data() + 16, local);
            SendPeer(member.id, check.data());
        }
        starting = 1;
        checkPending = 1;
        startTimer = 0.f;
    }
    else if (starting && !set)
    {
        // The marks are cleared when the start is taken back, not when it is set: checks from
        // faster machines may arrive before this machine has seen the new value.
        for (LobbyMember& member : members)
            member.checkRequestReceived = 0;
        starting = 0;
        checkPending = 0;
    }
}

// Drives the two steps of the handshake. First each player waits for the checks of the others and
// reports to the owner; then the owner waits for those reports and for the start delay. The timer
// runs from the moment FollowStart saw the start.
void LobbyRoom::Update(float seconds)
{
    runningTime += seconds;
    if (!starting)
        return;
    const float old = startTimer;
    startTimer += seconds;
    const uint64_t local = LocalId();
    if (checkPending)
    {
        bool all = true;
        for (const LobbyMember& member : members)
            if (member.id != local && IsStartPlayer(member.id) && !member.checkRequestReceived)
                all = false;
        // With no other start player the condition holds at once. The owner reports to himself by
        // the same path, which SendPeer handles immediately, so his mark needs no special case.
        if (all)
        {
            checkPending = 0;
            std::vector<uint8_t> ack = NewNetMessage(GMMRV_NM_COMM_CHECK_ACK, NM_COMM_CHECK_SIZE);
            StoreU64LE(ack.data() + 16, local);
            SendPeer(ownerId, ack.data());
        }
        else if (startTimer > NetworkCommCheckTimeout)
        {
            RequestStartValue(3);
            const std::string name = PersonaName(local);
            PostNotice(name.c_str(), "net_comm_check_failed", nullptr);
            checkPending = 0;
        }
    }
    if (!IsOwner() || !starting)
        return;
    if (startTimer < NetworkStartTimeout)
    {
        // Nobody to start with (the owner itself is always a player) is no
        // start.
        bool all = IsStartPlayer(local);
        // Acknowledgements are looked at for start players alone, so a member without a side
        // cannot hold up the game.
        for (const LobbyMember& member : members)
            if (IsStartPlayer(member.id) && !member.checkAcknowledged)
                all = false;
        // A complete set of acknowledgements is not enough: the delay must have passed too, which
        // leaves the time that the countdown shows.
        if (all && startTimer >= NetworkStartDelay)
        {
            // The flags change before the start message goes out, because StartGame also delivers
            // it to this machine within the call.
            starting = 0;
            started = 1;
            StartGame();
        }
    }
    else if (old < NetworkStartTimeout)
    {
        RequestStartValue(3);
        PostNotice(nullptr, "net_comm_check_ack_failed", nullptr);
    }
}

// Sees a message before the handler of its type does. The result counts only for types without a
// handler; for the others MissionLobby goes on regardless, so true does not stop a message.
bool LobbyRoom::OnMessage(const uint8_t* message)
{
    const uint32_t type = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    std::string reason;
    switch (type)
    {
    case ZP_NM_LOBBY_MEMBER_UPDATED:
        // The notice and a possible abort are left to the owner, so that one machine speaks for
        // the lobby. During the handshake a member who comes or goes ends the start with reason 4.
        if (size >= NM_LOBBY_MEMBER_UPDATED_SIZE && LoadU64LE(message + 12) == lobbyId && IsOwner())
        {
            // A member the owner kicked (the start kicks the outsiders) leaves
            // during the handshake: that is no change of the game's players.
            const uint64_t member = LoadU64LE(message + 20);
            const bool wasKicked = message[28] == 0 && std::find(kicked.begin(), kicked.end(), member) != kicked.end();
            if (starting && !wasKicked)
                RequestStartValue(4);
            const std::string name = PersonaName(member);
            PostNotice(name.c_str(), message[28] ? "net_enter_lobby" : "net_left_lobby", nullptr);
            return true;
        }
        return false;
    case ZP_NM_PEER_LOST:
        // Losing a peer matters here only during the handshake, where it takes the start back; in
        // the running game this branch does nothing.
        if (size >= NM_PEER_LOST_SIZE && starting)
        {
            RequestStartValue(3);
            const std::string local = PersonaName(LocalId());
            const std::string peer = PersonaName(LoadU64LE(message + 12));
            PostNotice(local.c_str(), "net_comm_check_failed_with", peer.c_str());
        }
        return true;
    case GMMRV_NM_COMM_CHECK_REQ:
    case GMMRV_NM_COMM_CHECK_ACK:
    {
        uint64_t sender = 0;
        if (!ReadCommCheck(message, size, sender, reason))
        {
            LogTrace("refused connection check: %s", reason.c_str());
            return true;
        }
        if (LobbyMember* member = FindMember(sender))
        {
            // A check sets the sender's mark on the receiving machine, while an acknowledgement
            // counts on the owner's machine alone. A sender who is not in the member list is
            // ignored.
            if (type == GMMRV_NM_COMM_CHECK_REQ)
                member->checkRequestReceived = 1;
            else if (IsOwner())
                member->checkAcknowledged = 1;
        }
        return true;
    }
    case GMMRV_NM_MISSION_START:
        starting = 0;
        started = 1;
        return true;
    case ZP_NM_LOBBY_CHAT_MSG:
    {
        uint64_t sender = 0;
        std::string text, first, second;
        uint8_t notice = 0;
        if (!ReadChatEntry(message, size, sender, text, first, second, notice, reason))
        {
            LogTrace("refused lobby chat entry: %s", reason.c_str());
            return true;
        }
        // Room is made before the new entry is appended, so the history does not exceed its limit;
        // the loop also catches up when the limit has been lowered. With a limit of 0 or less
        // nothing is kept.
        while (NetworkChatHistorySize > 0 && chatHistory.GetCount() >= uint32_t(NetworkChatHistorySize))
            chatHistory.RemoveHead();
        if (NetworkChatHistorySize > 0)
            chatHistory.Append(message);
        return false;
    }
    default:
        return false;
    }
}

// Three answers: 1 allowed, 0 refused, -1 when the key is neither of the two and other rules
// apply. Callers must test for -1 before treating the result as yes or no.
int32_t LobbyRoom::MayRequestStartOrAccess(uint64_t requester, const std::string& key) const
{
    if (key == "start")
    {
        if (started)
            return 0;
    }
    else if (key == "access")
    {
        if (starting || started)
            return 0;
    }
    else
        return -1;
    uint64_t owner = 0;
    m_net.GetLobbyOwner(owner, lobbyId);
    return requester == owner && IsValidNetId(owner) ? 1 : 0;
}

void LobbyRoom::SendAck(const NetGuid& guid, uint8_t result)
{
    std::vector<uint8_t> ack = NewNetMessage(ZP_NM_LOBBY_ATTR_CHNG_ACK, NM_ATTR_CHNG_ACK_SIZE);
    std::memcpy(ack.data() + 20, guid.data(), 16);
    ack[36] = result;
    m_net.SendLobbyChatMsg(lobbyId, ack.data());
}

// Every machine runs through the request, but only the owner writes data, refuses or acknowledges.
// Beginning a start is reserved to the lobby owner. Taking it back is open to the other members as
// well, since a machine whose connection check fails has to be able to stop the start.
bool LobbyRoom::OnStartOrAccessRequest(const AttrRequest& request)
{
    if ((request.key != "start" && request.key != "access") || !m_lobby)
        return false;
    const bool owner = IsOwner();
    const uint64_t lobbyOwner = CurrentOwner();
    uint8_t result = 0;
    const std::string requesterName = PersonaName(request.requester);
    if (request.key == "start")
    {
        const uint32_t value = TextToU32(request.value);
        if (started)
            LogTrace("game started");
        else if (value == 1 && request.requester != lobbyOwner)
        {
            LogTrace("no permissions");
            if (owner)
                m_lobby->Refuse(request.requester, "no permissions");
        }
        else if (owner)
        {
            // During a start the lobby has type 1. When the start is taken back a full lobby keeps
            // type 1, and otherwise the type follows the access value again.
            m_net.SetLobbyType(lobbyId, value == 1 ? 1 : (full ? 1 : int32_t(access)));
            const bool current = TextToInt(LobbyData("start").c_str()) != 0;
            // Several machines may report the same failure. The first report turns the value to
            // "0"; the next finds nothing to change, so neither the data nor the notice is written
            // again, yet the request is still acknowledged as successful.
            if ((value == 1) != current)
            {
                const std::string text = value == 1 ? "1" : "0";
                m_net.SetLobbyData(lobbyId, "start", text);
                m_net.SetSearchLobbyData(lobbyId, "start", text);
                // From the start on only the members present may enter
                // (players coming back); an aborted start opens it again.
                m_net.SetLobbyJoinable(lobbyId, value != 1);
                if (value == 1)
                    PostNotice(requesterName.c_str(), "net_game_started_by", nullptr);
                else if (value == 2)
                    PostNotice(requesterName.c_str(), "net_start_aborted_by", nullptr);
                else if (value == 4)
                    PostNotice(nullptr, "net_start_aborted_change_lobby", nullptr);
                else
                    PostNotice(requesterName.c_str(), "net_start_aborted_no_connection_by", nullptr);
            }
            result = 1;
        }
    }
    else
    {
        const uint32_t value = TextToU32(request.value);
        if (starting || started)
        {
            LogTrace("game already started");
            if (owner)
                m_lobby->Refuse(request.requester, "game already started");
        }
        else if (request.requester != lobbyOwner)
        {
            LogTrace("no start permissions");
            if (owner)
                m_lobby->Refuse(request.requester, "no start permissions");
        }
        else if (loadedGame)
        {
            if (owner)
                m_lobby->Refuse(request.requester, "net_no_permissions");
        }
        else if (value == 1 || value == 0)
        {
            if (owner)
            {
                PostNotice(requesterName.c_str(), value ? "net_lobby_access_private" : "net_lobby_access_public",
                           nullptr);
                SetAccess(value);
            }
            result = 1;
        }
        else
        {
            LogTrace("bad access value");
            if (owner)
                m_lobby->Refuse(request.requester, "bad access value");
        }
    }
    // The acknowledgement goes out for refusals too, with result 0, so the requester learns the
    // outcome either way.
    if (owner)
        SendAck(request.guid, result);
    return true;
}

// Builds one message for all start players: the count at 32, the offset of the records at 36, then
// 12 bytes for each player with his id and priority.
void LobbyRoom::StartGame()
{
    std::vector<uint64_t> players;
    for (const LobbyMember& member : members)
        if (IsStartPlayer(member.id))
            players.push_back(member.id);
    const uint32_t count = uint32_t(players.size());
    std::vector<uint8_t> message = NewNetMessage(GMMRV_NM_MISSION_START, NM_MISSION_START_SIZE + 12 * count);
    StoreU64LE(message.data() + 16, LocalId());
    message[24] = 1;
    StoreU32LE(message.data() + 32, count);
    StoreU32LE(message.data() + 36, uint32_t(NM_MISSION_START_SIZE - 32));
    std::vector<uint32_t> priorities(count);
    for (uint32_t i = 0; i < count; ++i)
        priorities[i] = i;
    // Each step swaps two places of the list 0 to count - 1, so the priorities remain a
    // permutation, which ReadMissionStart demands. The index stays below count: a draw of 16384
    // with 4 players gives 2, the largest draw, 32767, gives 3.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t j = uint32_t(uint64_t(std::rand() & 0x7FFF) * count / 32768);
        std::swap(priorities[i], priorities[j]);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        StoreU64LE(message.data() + NM_MISSION_START_SIZE + 12 * i, players[i]);
        StoreU32LE(message.data() + NM_MISSION_START_SIZE + 12 * i + 8, priorities[i]);
    }
    // Tells the receivers whether a game state belongs to this start; OnStart keeps it as
    // stateComesWithStart, and the game stays on hold while that is set.
    message[40] = loadedGame && !gameStateBytes.empty() ? 1 : 0;
    for (uint64_t player : players)
        SendPeer(player, message.data());
    m_net.SetLobbyData(lobbyId, "started", "1");
    m_net.SetSearchLobbyData(lobbyId, "started", "1");
}

const LobbySide* FindSideByName(const LobbyGameSetup& setup, const char* sideName)
{
    if (!sideName)
        return nullptr;
    for (const LobbySide& side : setup.sides)
        if (strcasecmp(side.side.c_str(), sideName) == 0)
            return &side;
    return nullptr;
}

std::vector<uint8_t> BuildLobbyChatMessage(uint64_t sender, const char* text, const char* first, const char* second,
                                           uint8_t notice)
{
    std::vector<uint8_t> message = NewNetMessage(ZP_NM_LOBBY_CHAT_MSG, NM_CHAT_MSG_MIN_SIZE);
    StoreU64LE(message.data() + 20, sender);
    message[40] = notice;
    AppendText(message, 28, text ? text : "");
    if (first)
        AppendText(message, 32, first);
    if (second)
        AppendText(message, 36, second);
    else
        StoreU32LE(message.data() + 36, 0xFFFFFFFFu);
    return message;
}

void LobbyRoom::SendChat(const std::string& text)
{
    std::vector<uint8_t> message = BuildLobbyChatMessage(LocalId(), text.c_str(), nullptr, nullptr, 0);
    m_net.SendLobbyChatMsg(lobbyId, message.data());
}

// The text of a notice is a key, not finished words, and the flag 1 marks it as such; the two
// parameters, here names, travel beside it.
void LobbyRoom::PostNotice(const char* first, const char* key, const char* second)
{
    std::vector<uint8_t> message = BuildLobbyChatMessage(LocalId(), key, first, second, 1);
    m_net.SendLobbyChatMsg(lobbyId, message.data());
}

// Asks the network layer for the owner instead of using the stored one, and does nothing on other
// machines or once a start is under way. A full lobby keeps type 1 whatever access is chosen; the
// value is still stored for when a place opens.
void LobbyRoom::SetAccess(uint32_t value)
{
    uint64_t owner = 0;
    m_net.GetLobbyOwner(owner, lobbyId);
    if (owner != LocalId() || starting || started)
        return;
    access = value;
    m_net.SetLobbyData(lobbyId, "access", UIntToText(value));
    m_net.SetLobbyType(lobbyId, full ? 1 : int32_t(access));
}

// Writes the lobby type when the flag changes and not on each refresh. During a start the type is
// left alone, since the start has set it.
void LobbyRoom::UpdateFull()
{
    const uint8_t before = full;
    full = members.size() >= memberLimit ? 1 : 0;
    if (full != before && IsOwner() && !starting && !started)
        m_net.SetLobbyType(lobbyId, full ? 1 : int32_t(access));
}

void LobbyRoom::KickMember(uint64_t id)
{
    // The owner himself cannot be kicked, and calls on other machines have no effect.
    if (!IsOwner() || !IsValidNetId(id) || id == ownerId)
        return;
    std::vector<uint8_t> message = NewNetMessage(ZP_NM_KICK_MEMBER, NM_KICK_MEMBER_SIZE);
    StoreU64LE(message.data() + 20, id);
    m_net.SendLobbyChatMsg(lobbyId, message.data());
    // The lobby server removes him: a member who ignores the message is
    // gone all the same.
    if (!m_net.KickLobbyMember(lobbyId, id))
        LogWarning("the lobby server did not remove [%" PRIu64 "]", id);
    // Remembered so that the departure that follows is not taken for the loss of a player, which
    // would abort the start just being prepared.
    kicked.push_back(id);
    const std::string owner = PersonaName(ownerId);
    const std::string kicked = PersonaName(id);
    PostNotice(owner.c_str(), "net_member_kicked", kicked.c_str());
}

std::string LobbyRoom::GetAiAttribute(uint32_t index, const char* key)
{
    char name[64];
    // Computer players have no member data of their own, so their values lie in the lobby data
    // under a combined name: number 2 and "lord" give "ai2:lord". SetAiAttribute must form the
    // name the same way.
    std::snprintf(name, sizeof name, "ai%d:%s", int(index), key);
    return LobbyData(name);
}

void LobbyRoom::SetAiAttribute(uint32_t index, const char* key, const std::string& value)
{
    char name[64];
    std::snprintf(name, sizeof name, "ai%d:%s", int(index), key);
    m_net.SetLobbyData(lobbyId, name, value);
}

uint64_t LobbyRoom::CurrentOwner()
{
    uint64_t owner = 0;
    m_net.GetLobbyOwner(owner, lobbyId);
    return owner;
}

bool LobbyRoom::IsStartPlayer(uint64_t id) const
{
    return std::find(startPlayers.begin(), startPlayers.end(), id) != startPlayers.end();
}

// Records who may answer a request, for MayAcknowledge to look up. It has to run before the
// request is acted on, as the acknowledgement can follow at once.
void LobbyRoom::NoteRequest(const AttrRequest& request)
{
    constexpr size_t kRemembered = 256;
    SeenRequest seen;
    seen.guid = request.guid;
    // Targets 1 to 15 are computer players, whose values the owner writes. The ready mark and the
    // values of a human player are written by that member's own machine, so he is the one to
    // answer; an answerer left at 0 means the owner.
    const bool computer = request.target >= 1 && request.target <= 15;
    if (request.key == "ready" || ((request.key == "lord" || request.key == "cash" || request.key == "res" ||
                                    request.key == "exp") && !computer))
        seen.answerer = request.target;
    // The oldest entry makes way at 256. An acknowledgement to a forgotten request is then judged
    // as one the owner must give.
    if (m_seenRequests.size() >= kRemembered)
        m_seenRequests.erase(m_seenRequests.begin());
    m_seenRequests.push_back(seen);
}

bool LobbyRoom::MayAcknowledge(const uint8_t* message, uint32_t size, uint64_t sender, std::string& reason)
{
    AttrAck ack;
    if (!ReadAttrAck(message, size, ack, reason))
    {
        reason.clear();
        // The reader of the acknowledgement says what is wrong with it.
        return true;
    }
    uint64_t answerer = 0;
    // If an identifier was recorded more than once, the latest entry decides, as the loop runs
    // through to the end.
    for (const SeenRequest& seen : m_seenRequests)
        if (seen.guid == ack.guid)
            answerer = seen.answerer;
    // The owner is looked up when the acknowledgement arrives, not when the request was made, so a
    // new owner may answer for the one who left.
    if (answerer == 0)
        answerer = CurrentOwner();
    if (sender != answerer || !IsValidNetId(sender))
    {
        reason = "only the owner or the member asked may answer a request";
        return false;
    }
    return true;
}

namespace {

LobbyWaitBoxShower s_waitBoxShower = nullptr;

} // namespace

void SetLobbyWaitBoxShower(LobbyWaitBoxShower shower)
{
    s_waitBoxShower = shower;
}

void LobbyRoom::ShowWaitBox(const char* key)
{
    // The full-screen message screen is the game's: it shows the text.
    waitBoxText = key ? key : "";
    waitBoxShown = true;
    if (s_waitBoxShower)
        s_waitBoxShower(waitBoxText.c_str(), true);
}

void LobbyRoom::HideWaitBox()
{
    waitBoxShown = false;
    if (s_waitBoxShower)
        s_waitBoxShower(nullptr, false);
}


// ---------------------------------------------------------------- lobby

MissionLobby::MissionLobby(ZP_NET_STEAM& net, uint64_t lobbyId, uint32_t joinMode, uint8_t invited,
                           uint8_t loadedGame, const MapCatalogueList* catalogue)
    : m_room(*this, net, lobbyId, invited, loadedGame, catalogue), m_net(net)
{
    // Ownership is known by now because the room, a member, is constructed before this body. The
    // owner publishes the default settings so that each machine can read them back from the lobby
    // data; the first map goes through the ordinary request.
    if (m_room.IsOwner())
    {
        const uint64_t lobby = m_room.lobbyId;
        m_net.SetLobbyData(lobby, "wturntime", FloatText(m_setup.wturntime));
        m_net.SetLobbyData(lobby, "aturntime", FloatText(m_setup.aturntime));
        m_net.SetLobbyData(lobby, "pausetime", FloatText(m_setup.pausetime));
        m_net.SetLobbyData(lobby, "battleduration", UIntToText(m_setup.battleduration));
        m_net.SetLobbyData(lobby, "allowbeholders", UIntToText(m_setup.allowbeholders ? 1 : 0));
        m_net.SetLobbyData(lobby, "neutralscontrol", UIntToText(m_setup.neutralscontrol ? 1 : 0));
        m_net.SetLobbyData(lobby, "difficultylevel", UIntToText(m_setup.difficultylevel));
        if (catalogue && !catalogue->empty())
            RequestMap(catalogue->front());
    }
    BeginReturn(joinMode);
}

MissionLobby::~MissionLobby()
{
    LogTrace("Delete mission lobby");
    // The saved game is owned through a plain pointer; SetLoadedGame releases the former one
    // before it takes another.
    delete m_saved;
}

void MissionLobby::Refuse(uint64_t requester, const char* reason)
{
    LogTrace("%s", reason);
    if (onRefused)
        onRefused(requester, reason);
}

NetGuid MissionLobby::RequestAccess(uint32_t access)
{
    return m_room.RequestMemberAttribute(m_room.LocalId(), "access", UIntToText(access));
}

bool MissionLobby::IsPrivate()
{
    return m_room.loadedGame || m_room.access == 1;
}

// Outsiders are left out of both the readiness test and the count. Without a map nobody counts as
// ready.
bool MissionLobby::AreAllPlayersReady()
{
    if (m_setup.map.id.empty())
        return false;
    int32_t count = 0;
    for (const LobbyMember& member : m_room.members)
    {
        if (IsOutsider(member.id))
            continue;
        if (!member.ready)
            return false;
        ++count;
    }
    return count >= MinNumberPlayers;
}

// Checks the conditions, gives sides to those without one and asks for the start. A nil result
// with errorText set says what is missing; a nil result alone means that this machine may not
// start now or that the request was not sent.
NetGuid MissionLobby::CanStart()
{
    if (!m_room.IsOwner() || m_room.started || m_room.starting)
        return NetGuid{};
    if (m_setup.map.id.empty())
    {
        m_room.errorText = "net_no_map_selected";
        return NetGuid{};
    }
    if (!(m_setup.wturntime > 0.f) || !(m_setup.aturntime > 0.f) || !(m_setup.pausetime > 0.f))
        LogTrace("Error time lobby attributes");
    for (const LobbyMember& member : m_room.members)
        if (!member.ready && !IsOutsider(member.id))
        {
            m_room.errorText = "net_not_all_players_ready";
            return NetGuid{};
        }
    if (int32_t(m_room.members.size()) < MinNumberPlayers)
    {
        m_room.errorText = "net_too_few_players";
        return NetGuid{};
    }
    // A copy of the list is walked, so a change to the outsiders during the kicking cannot disturb
    // the loop. They go before the start is requested and are recorded as kicked.
    for (uint64_t id : std::vector<uint64_t>(m_outsiders))
        m_room.KickMember(id);
    // Rebuilt without the outsiders, so that no race is handed to somebody who has just been
    // removed.
    BuildSides(false);
    std::vector<std::string> free = GetFreeRaces();
    for (LobbySide& record : m_setup.sides)
    {
        if (!record.side.empty())
            continue;
        if (free.empty())
            break;
        // Scales a draw of 0 to 32767 to the number of free races: with 3 left, 20000 gives index
        // 1. The race is then taken out of the list, so two sides cannot receive the same one.
        const size_t index = size_t(uint64_t(std::rand() & 0x7FFF) * free.size() / 32768);
        AssignSide(record, free[index]);
        free.erase(free.begin() + long(index));
    }
    return m_room.RequestStart();
}

NetGuid MissionLobby::AbortStart(uint32_t reason)
{
    return m_room.RequestStartValue(reason);
}

int32_t MissionLobby::GetCountdownSeconds()
{
    return CountdownSeconds(m_room.startTimer, NetworkStartDelay, NetworkCountdownPeriod);
}

// The state must be 0 before the sync, because SyncFromLobby leaves the set-up alone in other
// states.
void MissionLobby::ReturnToLobby()
{
    state = 0;
    m_room.ReturnToLobby();
    SyncFromLobby();
    OpenLobbyScreen();
}

bool MissionLobby::IsInLobby()
{
    return IsValidNetId(m_room.lobbyId) && m_room.inLobby;
}

bool MissionLobby::IsOwnerId(uint64_t id)
{
    return IsValidNetId(m_room.lobbyId) && IsValidNetId(m_room.ownerId) && id == m_room.ownerId;
}

NetGuid MissionLobby::SetReady(bool ready)
{
    return m_room.RequestMemberAttribute(m_room.LocalId(), "ready", UIntToText(ready ? 1 : 0));
}

LobbySide* MissionLobby::FindSideByPlayer(uint64_t id)
{
    for (LobbySide& side : m_setup.sides)
        if (side.playerId == id)
            return &side;
    return nullptr;
}

LobbySide* MissionLobby::FindSideBySlot(int32_t slot)
{
    for (LobbySide& side : m_setup.sides)
        if (side.slot == slot)
            return &side;
    return nullptr;
}

uint64_t MissionLobby::GetPlayerIdBySlot(int32_t slot)
{
    const LobbySide* side = FindSideBySlot(slot);
    return side ? side->playerId : 0;
}

int32_t MissionLobby::GetSlotByPlayerId(uint64_t id)
{
    const LobbySide* side = FindSideByPlayer(id);
    return side ? side->slot : -1;
}

std::string MissionLobby::GetPlayerNameBySlot(int32_t slot)
{
    const LobbySide* side = FindSideBySlot(slot);
    return side ? side->playerName : std::string();
}

// An invalid id, as a computer player has, counts as ready; a valid id that is not in the room
// does not.
bool MissionLobby::IsMemberReady(uint64_t id)
{
    if (!IsValidNetId(id))
        return true;
    const LobbyMember* member = m_room.FindMember(id);
    return member && member->ready;
}

bool MissionLobby::IsOutsider(uint64_t id)
{
    if (!IsValidNetId(id))
        return false;
    return std::find(m_outsiders.begin(), m_outsiders.end(), id) != m_outsiders.end();
}

// The game runs only in state 5 and when no game state is still expected with the start;
// everything else holds it.
bool MissionLobby::IsGameOnHold()
{
    return !(state == 5 && !stateComesWithStart);
}

bool MissionLobby::IsSlotConnected(int32_t slot)
{
    const LobbySide* side = FindSideBySlot(slot);
    return side && IsValidNetId(side->playerId) && side->connected;
}

// Reading clears the flag, so one departure is reported once.
bool MissionLobby::TakeSlotLeftFlag(int32_t slot)
{
    LobbySide* side = FindSideBySlot(slot);
    if (!side || !side->left)
        return false;
    side->left = 0;
    return true;
}

LobbySide* MissionLobby::GetLocalPlayer()
{
    return FindSideByPlayer(m_room.LocalId());
}

namespace {
void (*s_lobbyScreenOpener)(bool loadedGame) = nullptr;
} // namespace

void SetLobbyScreenOpener(void (*open)(bool loadedGame))
{
    s_lobbyScreenOpener = open;
}

void MissionLobby::OpenLobbyScreen()
{
    if (s_lobbyScreenOpener)
        s_lobbyScreenOpener(m_room.loadedGame != 0);
}

void MissionLobby::OpenReplayFile(const uint8_t* gameState)
{
    m_room.OpenReplayFile(gameState);
}

// Hands the text over and empties it, so an error is shown once; failed tells whether the lobby is
// in state 4 at that moment.
bool MissionLobby::TakeError(std::string& text, bool& failed)
{
    if (m_room.errorText.empty())
        return false;
    text = std::move(m_room.errorText);
    m_room.errorText.clear();
    failed = state == 4;
    return true;
}

// Turns the priorities into slots and enters the running game. A side without a record keeps its
// slot from before, and a message that does not pass the reader changes nothing.
void MissionLobby::OnStart(const uint8_t* message, uint32_t size)
{
    std::vector<StartRecord> records;
    uint8_t withState = 0;
    std::string reason;
    if (!ReadMissionStart(message, size, records, withState, reason))
    {
        LogTrace("refused start message: %s", reason.c_str());
        return;
    }
    m_room.starting = 0;
    m_room.started = 1;
    mainId = 0;
    int32_t best = -1;
    // The machine with the lowest priority becomes the main one. It is taken from the records, not
    // from the sides, so machines that read the same message choose the same one.
    for (const StartRecord& record : records)
    {
        if (LobbySide* side = FindSideByPlayer(record.id))
        {
            side->priority = side->slot = int32_t(record.priority);
            LogTrace("Net priority %d for [%" PRIu64 "]", int(record.priority), record.id);
        }
        if (best < 0 || int32_t(record.priority) < best)
        {
            best = int32_t(record.priority);
            mainId = record.id;
        }
    }
    // Sides held by people begin as connected, while computer players have no valid id and remain
    // unconnected; sending to the players depends on this flag.
    for (LobbySide& side : m_setup.sides)
    {
        side.left = 0;
        side.connected = IsValidNetId(side.playerId) ? 1 : 0;
    }
    EnterNormalMode();
    stateComesWithStart = withState == 1 ? 1 : 0;
}

void MissionLobby::SetModExchange(std::unique_ptr<ModExchange> exchange) { m_modExchange = std::move(exchange); }

bool MissionLobby::IsModExchangeIdle() { return !m_modExchange || m_modExchange->state == MODX_IDLE; }

bool MissionLobby::OnMessage(const uint8_t* message)
{
    return OnMessageFrom(message, m_net.GetMessageSource());
}

// The way in for messages from the network and for those SendPeer loops back. A refused message
// answers true, so it counts as dealt with.
bool MissionLobby::OnMessageFrom(const uint8_t* message, const NetMessageSource& source)
{
    uint64_t sender = 0;
    std::string reason;
    if (!AcceptsMessage(message, source, sender, reason))
    {
        LogWarning("refused lobby message %u from [%" PRIu64 "]: %s", LoadU32LE(message), sender, reason.c_str());
        return true;
    }
    return TakeMessage(message, source);
}

// Decides by the sender established from the source, not by what the message says of itself. The
// types with their own rules are judged here and the rest by MaySendRunningMessage.
bool MissionLobby::AcceptsMessage(const uint8_t* message, const NetMessageSource& source, uint64_t& sender,
                                  std::string& reason)
{
    if (!CheckLobbyMessageSource(m_net, m_room.lobbyId, message, source, sender, reason))
        return false;
    const uint32_t type = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    switch (type)
    {
    case ZP_NM_KICK_MEMBER:
        if (sender != m_room.CurrentOwner())
        {
            reason = "only the owner may kick";
            return false;
        }
        return true;
    case GMMRV_NM_MISSION_START:
        if (sender != m_room.CurrentOwner())
        {
            reason = "only the owner may start the game";
            return false;
        }
        // A second start message must not reset priorities and slots of a game that is under way
        // or being rejoined.
        if (state != 0 || joinMode != 0)
        {
            reason = "the game runs already";
            return false;
        }
        return true;
    case ZP_NM_LOBBY_ATTR_CHNG_ACK: return m_room.MayAcknowledge(message, size, sender, reason);
    default: return MaySendRunningMessage(message, size, sender, reason);
    }
}

bool MissionLobby::TakeMessage(const uint8_t* message, const NetMessageSource& source)
{
    const uint32_t type = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    // These types are used up here even without an exchange, so they do not reach the numbered
    // path or the handlers.
    if (type >= GMMRV_NM_MODS_DATA && type <= GMMRV_NM_MODS_REQUEST)
    {
        if (m_modExchange)
            m_modExchange->OnMessage(message, source.user);
        return true;
    }
    // Checked before the room sees it: the room sets its started flag on this type without reading
    // the records, so a malformed message would mark a game as started that OnStart then refuses.
    if (type == GMMRV_NM_MISSION_START)
    {
        std::vector<StartRecord> records;
        uint8_t withState = 0;
        std::string reason;
        if (!ReadMissionStart(message, size, records, withState, reason))
        {
            LogTrace("refused start message: %s", reason.c_str());
            return true;
        }
    }
    const bool roomHandled = m_room.OnMessage(message);
    // Numbered messages bypass the handler table and go into the stream. The size is tested first
    // because the sequence number at offset 32 is read there without a further check. A source
    // that is no peer is passed as 0 and refused there.
    if (type >= NM_NUMBERED_FIRST)
    {
        if (size < NM_GAME_HEADER_SIZE + 4)
            LogTrace("refused numbered message of %u bytes", size);
        else
            OnNumberedMessage(message, source.kind == NetSourceKind::Peer ? source.user : 0);
        return true;
    }
    const NetMessageEntry* entry = FindNetMessage(type);
    if (!entry || !entry->handler)
        return roomHandled && type != ZP_NM_LOBBY_CHAT_MSG ? true : false;
    // For this family the smallest size is enforced once, here, before the handler gets the
    // message.
    if (entry->family == NetMessageFamily::Running && size < entry->fixedSize)
    {
        LogWarning("refused session message %u of %u bytes", type, size);
        return false;
    }
    return (this->*entry->handler)(message, size);
}

bool MissionLobby::OnClientUpdated(const uint8_t* message, uint32_t size)
{
    // The size is tested before the id at 12 and the flags at 20 are read, in both conditions. Bit
    // 0 of the flags reports that the member has gone.
    if (size >= NM_CLIENT_UPDATED_SIZE && m_net.IsUserInLobby(m_room.lobbyId, LoadU64LE(message + 12)))
        SyncFromLobby();
    if (size >= NM_CLIENT_UPDATED_SIZE && (message[20] & 1))
        OnMemberLeft(LoadU64LE(message + 12));
    return true;
}

bool MissionLobby::OnLobbyDataUpdated(const uint8_t* message, uint32_t size)
{
    if (size >= NM_LOBBY_DATA_UPDATED_SIZE && LoadU64LE(message + 12) == m_room.lobbyId)
        SyncFromLobby();
    return true;
}

bool MissionLobby::OnLobbyMemberUpdated(const uint8_t* message, uint32_t size)
{
    if (size >= NM_LOBBY_MEMBER_UPDATED_SIZE && LoadU64LE(message + 12) == m_room.lobbyId)
    {
        SyncFromLobby();
        // The race of a member who left goes back to "0", so it counts as free again. The owner
        // alone writes it, and only where the stored holder is the member who left.
        if (message[28] == 0 && IsOwner())
            for (int32_t race = 0; race < 6; ++race)
                if (TextToU32(m_room.LobbyData(RaceKeys[race])) != 0 &&
                    std::strtoull(m_room.LobbyData(RaceKeys[race]).c_str(), nullptr, 10) == LoadU64LE(message + 20))
                    m_net.SetLobbyData(m_room.lobbyId, RaceKeys[race], "0");
        if (message[28] == 0)
            OnMemberLeft(LoadU64LE(message + 20));
    }
    return true;
}

bool MissionLobby::OnAttrChangeRequest(const uint8_t* message, uint32_t size)
{
    AttrRequest request;
    std::string reason;
    if (!ReadAttrRequest(message, size, request, reason))
    {
        LogTrace("refused attribute request: %s", reason.c_str());
        return true;
    }
    // Requests for another lobby are ignored. The request is noted before it is handled, since
    // handling it may already produce the acknowledgement that the note has to allow.
    if (request.lobbyId == m_room.lobbyId)
    {
        m_room.NoteRequest(request);
        OnAttributeRequest(request);
    }
    return true;
}

bool MissionLobby::OnAttrChangeAck(const uint8_t* message, uint32_t size)
{
    AttrAck ack;
    std::string reason;
    if (!ReadAttrAck(message, size, ack, reason))
        LogTrace("refused attribute acknowledgement: %s", reason.c_str());
    return false;
}

bool MissionLobby::OnHistoryRequest(const uint8_t* message, uint32_t size)
{
    uint64_t sender = 0;
    uint32_t first = 0, last = 0;
    std::string reason;
    if (!ReadHistoryRequest(message, size, sender, first, last, reason))
        LogTrace("refused history request: %s", reason.c_str());
    else
        SendHistory(sender, first, last);
    return false;
}

bool MissionLobby::OnMissionStart(const uint8_t* message, uint32_t size)
{
    OnStart(message, size);
    return true;
}

void MissionLobby::Update(float seconds)
{
    m_room.Update(seconds);
    UpdateRunning(seconds);
    UpdateReturn(seconds);
    if (m_modExchange)
    {
        const std::string status = m_modExchange->GetStatusText();
        if (!status.empty())
            m_room.errorText = status;
        // While questions are held back the exchange still runs, but it is told not to ask.
        m_modExchange->Update(m_modQuestionsHeld == 0);
    }
}

// ---------------------------------------------------------------- attributes

NetGuid MissionLobby::RequestMap(const LobbyMapEntry& entry)
{
    const LobbyMapEntry* known = m_room.catalogue ? MapCatalogue::FindMap(*m_room.catalogue, entry.id) : nullptr;
    // The value carries the digests of the file as it is now.
    LobbyMapEntry now;
    // The catalogue entry is copied first and the fresh digests are written into the copy, so the
    // catalogue keeps its own. An unknown map or a file that cannot be hashed sends no request.
    if (!known || !MapCatalogue::FileDigests(*known, (now = *known).digests))
        return NetGuid{};
    return m_room.RequestLobbyAttribute("map", MapCatalogue::FormatMapValue(now));
}

NetGuid MissionLobby::RequestPlayside(uint64_t target, const std::string& race)
{
    return m_room.RequestMemberAttribute(target, "playside", race);
}

NetGuid MissionLobby::RequestMemberValue(uint64_t target, const char* key, uint32_t value)
{
    return m_room.RequestMemberAttribute(target, key, UIntToText(value));
}

NetGuid MissionLobby::RequestTime(const char* key, float seconds)
{
    return m_room.RequestLobbyAttribute(key, FloatText(seconds));
}

NetGuid MissionLobby::RequestSetting(const char* key, uint32_t value)
{
    return m_room.RequestLobbyAttribute(key, UIntToText(value));
}

namespace {

const char* const kSettingKeys[] = {"wturntime",      "aturntime",      "pausetime",      "battleduration",
                                    "allowbeholders", "neutralscontrol", "difficultylevel"};

bool IsSettingKey(const std::string& key)
{
    for (const char* k : kSettingKeys)
        if (key == k)
            return true;
    return false;
}

bool IsMemberValueKey(const std::string& key)
{
    return key == "lord" || key == "cash" || key == "res" || key == "exp";
}

} // namespace

// The rules for who may change what. With granting false a loaded game also refuses the values
// lord, cash, res and exp, which come from the saved game; OnAttributeRequest passes true and
// leaves that restriction out.
bool MissionLobby::MayChangeAttribute(uint64_t requester, const std::string& key, uint64_t target, bool granting)
{
    if (m_room.loadedGame && key == "access")
        return false;
    const int32_t startOrAccess = m_room.MayRequestStartOrAccess(requester, key);
    if (startOrAccess >= 0)
        return startOrAccess == 1;
    // Start and access have been answered above with their own conditions, so from here on a
    // running start or game refuses every change.
    if (m_room.starting || m_room.started)
        return false;
    const uint64_t owner = m_room.CurrentOwner();
    if (key == "map" || IsSettingKey(key))
    {
        if (m_room.loadedGame && key != "map")
            return false;
        return requester == owner;
    }
    if (key == "playside" || IsMemberValueKey(key))
    {
        if (m_room.loadedGame && !granting && key != "playside")
            return false;
        // The owner may set the values and sides of computer players, numbers 1 to 15. For human
        // members it comes down to requester and target being the same.
        if (target >= 1 && target <= 15 && requester == owner)
            return true;
        if (requester == target && requester == owner)
            return true;
        // A member who has declared himself ready must take that back before he changes his own
        // side or values; the owner, who always counts as ready, was let through just above.
        if (requester == target)
        {
            const LobbyMember* member = m_room.FindMember(target);
            return !(member && member->ready);
        }
        return false;
    }
    if (key == "ready")
        return requester == target;
    return false;
}

// The same request reaches the machines of the lobby, and one of them acts: the owner for map,
// sides, settings and computer players, the target for his own values and ready mark. The others
// leave without an answer, so a request does not draw several acknowledgements.
void MissionLobby::OnAttributeRequest(const AttrRequest& request)
{
    if (m_room.OnStartOrAccessRequest(request))
        return;
    const bool owner = IsOwner();
    const uint64_t local = m_room.LocalId();
    const std::string& key = request.key;
    // Which machine acts on the key.
    bool acts = false;
    if (key == "map" || key == "playside" || IsSettingKey(key))
        acts = owner;
    else if (IsMemberValueKey(key))
        acts = (request.target >= 1 && request.target <= 15 && owner) || request.target == local;
    else if (key == "ready")
        acts = request.target == local;
    if (!acts)
        return;
    uint8_t result = 0;
    auto answer = [&] { m_room.SendAck(request.guid, result); };
    // Refusals are acknowledged as well, with the result still 0.
    if (m_room.starting)
    {
        Refuse(request.requester, "net_game_started");
        answer();
        return;
    }
    if (!MayChangeAttribute(request.requester, key, request.target, true))
    {
        Refuse(request.requester, "net_no_permissions");
        answer();
        return;
    }
    const uint64_t lobby = m_room.lobbyId;
    if (key == "map")
    {
        std::string name;
        ModDigests digests;
        const LobbyMapEntry* entry = nullptr;
        // Asking for the map that is already set succeeds without writing, so the data is not
        // changed needlessly.
        if (m_room.LobbyData("map") == request.value)
            result = 1;
        else if (!MapCatalogue::ParseMapValue(request.value, name, digests))
            Refuse(request.requester, "net_error_parse_map_info");
        else if (!m_room.catalogue || !(entry = MapCatalogue::FindMap(*m_room.catalogue, name)))
            Refuse(request.requester, "net_unknown_map");
        else
        {
            m_net.SetLobbyData(lobby, "map", request.value);
            m_net.SetSearchLobbyData(lobby, "map", request.value);
            uint32_t count = 0;
            // Holders of races that exist in both maps keep them. Going from elves and undead to
            // empire and elves deletes the undead key, leaves the holder of elves and opens empire
            // with "0"; the member limit becomes 2.
            for (int32_t race = 0; race < 6; ++race)
            {
                if (std::find(entry->races.begin(), entry->races.end(), race) == entry->races.end())
                    m_net.DeleteLobbyData(lobby, RaceKeys[race]);
                else
                {
                    ++count;
                    if (m_room.LobbyData(RaceKeys[race]).empty())
                        m_net.SetLobbyData(lobby, RaceKeys[race], "0");
                }
            }
            m_room.memberLimit = count;
            m_net.SetLobbyMemberLimit(lobby, int32_t(count));
            m_room.UpdateFull();
            result = 1;
        }
    }
    else if (key == "playside")
    {
        LobbySide* target = FindSideByPlayer(request.target);
        if (!IsRaceAvailable(request.target, request.value))
            Refuse(request.requester, "net_race_not_available");
        else if (!target)
            Refuse(request.requester, "net_bad_client_id");
        else
        {
            // A race held by a computer player may be taken from it. The other side gives it up
            // first: clearing it after the new holder was written would put "0" over his id.
            LobbySide* displaced = nullptr;
            if (!request.value.empty())
                for (LobbySide& other : m_setup.sides)
                    if (&other != target && SameTextNoCase(other.side, request.value))
                    {
                        AssignSide(other, "");
                        displaced = &other;
                    }
            AssignSide(*target, request.value);
            // The displaced side gets the first race free now, which includes the one the target
            // has just left. With empire and elves, a player on empire who asks for elves leaves
            // the computer player with empire.
            if (displaced)
            {
                const std::vector<std::string> free = GetFreeRaces();
                if (!free.empty())
                    AssignSide(*displaced, free.front());
            }
            result = 1;
        }
    }
    else if (IsSettingKey(key))
    {
        m_net.SetLobbyData(lobby, key.c_str(), request.value);
        result = 1;
    }
    else if (IsMemberValueKey(key))
    {
        const uint32_t limit = key == "lord" ? 3 : 6;
        char* end = nullptr;
        // The whole text must be a number below the limit: 0 to 2 for lord and 0 to 5 for the
        // others. An empty text, or one like "2x", where the end pointer does not reach the
        // terminator, is refused.
        const unsigned long value = std::strtoul(request.value.c_str(), &end, 10);
        if (request.value.empty() || *end != 0 || value >= limit)
            Refuse(request.requester, "net_bad_attr_value");
        else
        {
            if (request.target >= 1 && request.target <= 15)
                m_room.SetAiAttribute(uint32_t(request.target), key.c_str(), UIntToText(uint32_t(value)));
            else
                m_net.SetLocalMemberData(lobby, key.c_str(), UIntToText(uint32_t(value)));
            result = 1;
        }
    }
    else if (key == "ready")
    {
        m_net.SetLocalMemberData(lobby, "ready", UIntToText(uint32_t(TextToInt(request.value.c_str()))));
        result = 1;
    }
    // Answered first, then synced, so the local set-up reflects what was just written.
    answer();
    SyncFromLobby();
}

// Moves a side to another race, or to none when the text is empty. On the owner's machine the
// lobby data follows; elsewhere only the local record changes. Setting the same race again does
// nothing.
void MissionLobby::AssignSide(LobbySide& record, const std::string& race)
{
    if (SameTextNoCase(record.side, race))
        return;
    if (IsOwner())
    {
        // The old race is released before the new one is entered, so a side never holds two races
        // in the lobby data after the call.
        if (!record.side.empty())
            m_net.SetLobbyData(m_room.lobbyId, record.side.c_str(), "0");
        if (!race.empty())
            m_net.SetLobbyData(m_room.lobbyId, race.c_str(), NetIdToText(record.playerId));
    }
    record.side = race;
    if (m_room.loadedGame && m_saved)
        for (const LobbySavedGame::Side& saved : m_saved->sides)
            if (SameTextNoCase(saved.race, race))
                RequestSavedSideValues(record, saved);
    LogTrace("%s changed playside on '%s'", record.playerName.c_str(), race.c_str());
}

// Lists the races of the map that no side holds, in the order of the map entry. It reads the local
// sides, so a race given up through AssignSide counts as free at once.
std::vector<std::string> MissionLobby::GetFreeRaces()
{
    std::vector<std::string> free;
    for (int32_t race : m_setup.map.races)
    {
        if (race < 0 || race > 5)
            continue;
        bool held = false;
        for (const LobbySide& side : m_setup.sides)
            held = held || SameTextNoCase(side.side, RaceKeys[race]);
        if (!held)
            free.push_back(RaceKeys[race]);
    }
    return free;
}

// Giving up a side is always possible. A race must belong to the map and must not be neutral; if
// it is held, then by the target himself or by a computer player, whose kind is 0.
bool MissionLobby::IsRaceAvailable(uint64_t target, const std::string& race)
{
    if (race.empty())
        return true;
    const int32_t index = RaceIndexOfKey(race);
    if (index <= 0 || std::find(m_setup.map.races.begin(), m_setup.map.races.end(), index) == m_setup.map.races.end())
        return false;
    for (const LobbySide& side : m_setup.sides)
        if (SameTextNoCase(side.side, race))
            return side.playerId == target || side.kind == 0;
    return true;
}

void MissionLobby::ReadGameSettings()
{
    m_setup.wturntime = float(std::atof(m_room.LobbyData("wturntime").c_str()));
    m_setup.aturntime = float(std::atof(m_room.LobbyData("aturntime").c_str()));
    m_setup.pausetime = float(std::atof(m_room.LobbyData("pausetime").c_str()));
    m_setup.battleduration = TextToU32(m_room.LobbyData("battleduration"));
    m_setup.allowbeholders = TextToInt(m_room.LobbyData("allowbeholders").c_str()) != 0 ? 1 : 0;
    m_setup.neutralscontrol = TextToInt(m_room.LobbyData("neutralscontrol").c_str()) != 0 ? 1 : 0;
    m_setup.difficultylevel = TextToU32(m_room.LobbyData("difficultylevel"));
}

// Rebuilds the sides from the members and the lobby data: people first in member order, then
// computer players until each race of the map has a side. With 2 players and 4 races, sides 3 and
// 4 become computer players 1 and 2.
void MissionLobby::BuildSides(bool all)
{
    std::vector<const LobbyMember*> players;
    for (const LobbyMember& member : m_room.members)
        if (all || !IsOutsider(member.id))
            players.push_back(&member);
    uint64_t holders[6] = {};
    for (int32_t race = 0; race < 6; ++race)
        holders[race] = std::strtoull(m_room.LobbyData(RaceKeys[race]).c_str(), nullptr, 10);
    // Only races of the current map are considered, so a leftover entry for another race gives no
    // side. A holder of 0 means free and matches nobody.
    auto raceOf = [&](uint64_t id) -> std::string {
        for (int32_t race : m_setup.map.races)
            if (race >= 0 && race < 6 && holders[race] != 0 && holders[race] == id)
                return RaceKeys[race];
        return std::string();
    };
    // With more members than races there are still enough records: those beyond the races are
    // members without a side, not computer players.
    const size_t count = std::max(players.size(), m_setup.map.races.size());
    m_setup.sides.assign(count, LobbySide());
    const uint64_t local = m_room.LocalId();
    uint32_t computer = 0;
    for (size_t i = 0; i < count; ++i)
    {
        LobbySide& side = m_setup.sides[i];
        if (i < players.size())
        {
            const LobbyMember& member = *players[i];
            side.kind = member.id == local ? 1 : 2;
            side.playerId = member.id;
            side.playerName = member.name;
            side.invited = member.invited;
            side.side = raceOf(member.id);
            side.lord = TextToInt(m_room.MemberData(member.id, "lord").c_str());
            side.cash = TextToInt(m_room.MemberData(member.id, "cash").c_str());
            side.res = TextToInt(m_room.MemberData(member.id, "res").c_str());
            side.exp = TextToInt(m_room.MemberData(member.id, "exp").c_str());
        }
        else
        {
            ++computer;
            side.kind = 0;
            // The running number serves as the player id, which is why targets 1 to 15 in a
            // request mean computer players and why the same number names their values in the
            // lobby data.
            side.playerId = computer;
            side.playerName = FormatTextParams("net_ai_player_name", nullptr, nullptr);
            side.side = raceOf(computer);
            side.lord = TextToInt(m_room.GetAiAttribute(computer, "lord").c_str());
            side.cash = TextToInt(m_room.GetAiAttribute(computer, "cash").c_str());
            side.res = TextToInt(m_room.GetAiAttribute(computer, "res").c_str());
            side.exp = TextToInt(m_room.GetAiAttribute(computer, "exp").c_str());
        }
        side.pauseTime = m_setup.pausetime;
    }
}

bool MissionLobby::LoadMap(const std::string& text, bool& sameDigests)
{
    return MapCatalogue::EntryOfMapValue(m_room.catalogue, text, m_setup.map, sameDigests);
}

// Order matters here: members and map first, then the outsiders, from these the start players,
// then the handshake, and the sides last, because each step reads the result of the one before.
bool MissionLobby::SyncFromLobby()
{
    // A machine that returns into a running game takes its set-up from the
    // running machines.
    if (state != 0 || joinMode != 0)
        return true;
    if (!m_net.IsLoggedOn())
        return false;
    // Kept before the set-up is cleared, so that the notice about a missing or different map is
    // sent on a change of map and not on each sync.
    const std::string before = m_setup.map.id;
    m_setup = LobbyGameSetup();
    m_room.UpdateMembers();
    const uint64_t local = m_room.LocalId();
    const std::string mapText = m_room.LobbyData("map");
    bool same = false;
    const bool known = LoadMap(mapText, same);
    std::string name;
    ModDigests digests;
    // A map that is not in the catalogue still leaves its name in the set-up, so it can be named
    // and the members who do have it can be recognised.
    if (!known && MapCatalogue::ParseMapValue(mapText, name, digests))
        m_setup.map.id = name;
    // The map's id is published only when the local file matches the lobby's digests; a member
    // with a different file thus counts as having none. It is written on a change alone, as a sync
    // happens often.
    const std::string hasmap = known && same ? m_setup.map.id : std::string();
    if (m_room.MemberData(local, "hasmap") != hasmap)
        m_net.SetLocalMemberData(m_room.lobbyId, "hasmap", hasmap);
    if (known)
        m_room.memberLimit = uint32_t(m_setup.map.races.size());
    if (IsOwner())
    {
        std::vector<uint64_t> before_outsiders = m_outsiders;
        std::vector<uint64_t> remaining;
        std::vector<uint64_t> outsiders;
        for (const LobbyMember& member : m_room.members)
            remaining.push_back(member.id);
        // Walking backwards keeps the indices valid while entries are removed, and inserting at
        // the front restores the member order among the outsiders.
        for (size_t i = remaining.size(); i-- > 0;)
        {
            // The owner's own hasmap is known now, before it reaches the cache.
            const std::string its = remaining[i] == local ? hasmap : m_room.MemberData(remaining[i], "hasmap");
            if (its != m_setup.map.id || m_setup.map.id.empty())
            {
                outsiders.insert(outsiders.begin(), remaining[i]);
                remaining.erase(remaining.begin() + long(i));
            }
        }
        // Members beyond the number of races lose their place from the end of the list, and the
        // owner is passed over. With 2 races and owner, A, B, C, where C lacks the map, C is out
        // first and B follows as the surplus.
        int64_t surplus = int64_t(remaining.size()) - int64_t(m_setup.map.races.size());
        for (size_t i = remaining.size(); i-- > 0 && surplus >= 1;)
        {
            if (remaining[i] == m_room.ownerId)
                continue;
            // A member who was an outsider before is not announced again at each sync.
            if (std::find(before_outsiders.begin(), before_outsiders.end(), remaining[i]) == before_outsiders.end())
            {
                const std::string persona = m_room.PersonaName(remaining[i]);
                m_room.PostNotice(persona.c_str(), "net_have_no_place", nullptr);
            }
            outsiders.push_back(remaining[i]);
            remaining.erase(remaining.begin() + long(i));
            --surplus;
        }
        m_outsiders = outsiders;
        std::string text;
        for (uint64_t id : m_outsiders)
            text += (text.empty() ? "" : ",") + NetIdToText(id);
        if (m_room.LobbyData("outsiders") != text)
            m_net.SetLobbyData(m_room.lobbyId, "outsiders", text);
    }
    else
    {
        // The other machines do not judge for themselves but take the owner's list, a text such as
        // "12,34", so all of them leave out the same members.
        m_outsiders.clear();
        const std::string text = m_room.LobbyData("outsiders");
        size_t at = 0;
        while (at < text.size())
        {
            size_t comma = text.find(',', at);
            if (comma == std::string::npos)
                comma = text.size();
            const uint64_t id = std::strtoull(text.substr(at, comma - at).c_str(), nullptr, 10);
            if (id)
                m_outsiders.push_back(id);
            at = comma + 1;
        }
    }
    // The start takes the members who are given a side; the outsiders are
    // kicked before it.
    m_room.startPlayers.clear();
    for (const LobbyMember& member : m_room.members)
        if (!IsOutsider(member.id))
            m_room.startPlayers.push_back(member.id);
    // FollowStart sends its checks to the start players, so the list must have been rebuilt just
    // before. An outsider takes no part in the handshake.
    if (!m_room.started && !IsOutsider(local))
        m_room.FollowStart();
    if (m_setup.map.id != before && !m_setup.map.id.empty())
    {
        const std::string localName = m_room.PersonaName(local);
        if (known && !same)
            m_room.PostNotice(localName.c_str(), "net_my_map_is_different", nullptr);
        else if (!known)
            m_room.PostNotice(localName.c_str(), "net_have_no_map", nullptr);
    }
    ReadGameSettings();
    // Before a start outsiders are shown among the sides; from the start on they are left out, so
    // the records match those who play.
    BuildSides(!m_room.started && !m_room.starting);
    return true;
}

// Takes a copy of the saved game, so the caller may release his own. Null removes the saved game
// and its state bytes. On machines other than the owner's nothing happens.
void MissionLobby::SetLoadedGame(const LobbySavedGame* information)
{
    if (!IsOwner())
        return;
    delete m_saved;
    m_saved = nullptr;
    if (!information)
    {
        m_room.gameStateBytes.clear();
        return;
    }
    m_saved = new LobbySavedGame(*information);
    // The name is matched without regard to case but written in the spelling of kSettingKeys,
    // which ReadGameSettings uses. Settings outside that table are passed over.
    for (const auto& setting : m_saved->settings)
        for (const char* key : kSettingKeys)
            if (strcasecmp(setting.first.c_str(), key) == 0)
                m_net.SetLobbyData(m_room.lobbyId, key, setting.second);
    for (const LobbySavedGame::Side& saved : m_saved->sides)
        for (const LobbySide& record : m_setup.sides)
            if (SameTextNoCase(record.side, saved.race))
                RequestSavedSideValues(record, saved);
    m_room.gameStateBytes = m_saved->bytes;
}

// The values are asked for like other changes, as four requests with their own identifiers, and
// not written into the record here.
void MissionLobby::RequestSavedSideValues(const LobbySide& record, const LobbySavedGame::Side& saved)
{
    RequestMemberValue(record.playerId, "lord", saved.lord);
    RequestMemberValue(record.playerId, "cash", saved.cash);
    RequestMemberValue(record.playerId, "res", saved.res);
    RequestMemberValue(record.playerId, "exp", saved.exp);
}

// ---------------------------------------------------------------- numbered messages

void MissionLobby::EnterNormalMode()
{
    LogTrace("Normal mode");
    // State 5 is set before the rest, because FlushPending and SendGameMessage would otherwise
    // keep holding messages back.
    state = 5;
    stateTimer = -1.f;
    // A game state still outstanding comes first: it is requested anew unless its source is
    // connected and not itself returning. Otherwise a machine that never left sends what it held
    // back, while a returned one reports that it is ready, if the state came from another than the
    // main machine.
    if (stateWanted)
    {
        const LobbySide* source = FindSideByPlayer(stateSourceId);
        if (!source || !source->connected || source->returning)
            RequestGameState();
    }
    else if (!returned)
        FlushPending();
    else if (stateSourceId != mainId)
        SendGameStateReady();
}

// Stamps the local machine as sender, then either parks the message or numbers, records and sends
// it. The caller's buffer is changed: the sender goes in at 16 and, for numbered types, the
// sequence number at 32.
void MissionLobby::SendGameMessage(uint8_t* message)
{
    const uint64_t local = m_room.LocalId();
    StoreU64LE(message + 16, local);
    GameMessageStream& stream = m_room.stream;
    // While a check runs, outside state 5 or when excluded, the message waits without a number.
    // Numbering it now could clash with a number that this machine has not received yet.
    if (checkTimer >= 0.f || state != 5 || excluded)
    {
        stream.pending.Append(message);
        return;
    }
    const uint32_t type = LoadU32LE(message);
    if (type >= NM_NUMBERED_FIRST)
    {
        stream.lastSequence += 1;
        StoreU32LE(message + 32, stream.lastSequence);
        stream.history.Append(message);
        // Numbered here: part of the local sequence from now on.
        m_room.AppendReplay(message);
        LogTrace("Send message @%05u", stream.lastSequence);
    }
    // Delivery 0 goes to the other players, 1 to the local machine as well. A higher value ends
    // here, after the message has been numbered and recorded.
    const uint8_t delivery = message[24];
    if (delivery > 1)
        return;
    // A copy is walked because sending to the local machine runs its message handling within the
    // call, and that may change the sides.
    for (const LobbySide& side : std::vector<LobbySide>(m_setup.sides))
    {
        if (!IsValidNetId(side.playerId) || !side.connected)
            continue;
        if (side.playerId == local && delivery == 0)
            continue;
        m_room.SendPeer(side.playerId, message);
    }
}

// Former ids count too: a resend from the history can still carry the id a player had before he
// came back under another.
bool MissionLobby::IsPlayerOfGame(uint64_t id) const
{
    if (!IsValidNetId(id))
        return false;
    for (const LobbySide& side : m_setup.sides)
        if (side.playerId == id || std::find(side.formerIds.begin(), side.formerIds.end(), id) != side.formerIds.end())
            return true;
    return false;
}

// Checks the origin, offers the message to the stream, notes how far its sender has come and trims
// the history. Being taken can also end a history request.
void MissionLobby::OnNumberedMessage(const uint8_t* message, uint64_t from)
{
    const uint64_t sender = LoadU64LE(message + 16);
    const uint32_t number = LoadU32LE(message + 32);
    const uint64_t local = m_room.LocalId();
    // Who sent it is the transport's peer; only a resend from the history,
    // which the asked peer serves, names the machine that sent it first.
    const bool resend = (message[25] & 1) != 0;
    // A direct message must name the peer it came from. A resend names its first sender and is
    // accepted only from this machine itself or from the peer asked in RequestHistory. In both
    // cases the named sender must belong to the game.
    const char* refusal = nullptr;
    if (!IsValidNetId(from))
        refusal = "it came from no peer";
    else if (!resend && sender != from)
        refusal = "it names another sender";
    else if (resend && from != local && from != resendSource)
        refusal = "a resend this machine did not ask for";
    else if (!IsPlayerOfGame(sender))
        refusal = "its sender plays no side of this game";
    if (refusal)
    {
        LogTrace("refused numbered message @%05u %s from [%" PRIu64 "]: %s", number,
                 GameMessageName(LoadU32LE(message)), from, refusal);
        return;
    }
    GameMessageStream& stream = m_room.stream;
    bool refused = false;
    // One arrival can make held messages storable, so the observer may report several numbers;
    // only a refusal of this very number is of interest.
    const auto seen = [&](GameMessageStream::Event event, uint32_t n) {
        refused |= event == GameMessageStream::Event::Refuse && n == number;
    };
    const bool taken = stream.Arrive(message, seen, sender);
    // A number the stream refused says nothing of what its sender has.
    if (!refused)
    {
        // Searches the lowest number that the other connected players are known to have. With
        // players at 40 and 55 and 38 applied here, the history is dropped up to 38. Without other
        // players the start value leaves the applied number to decide.
        uint32_t m = 0xFFFFFFFFu;
        for (LobbySide& side : m_setup.sides)
        {
            if (!side.connected || !IsValidNetId(side.playerId) || side.playerId == local)
                continue;
            // Whoever sent a number has reached it. The maximum keeps the mark from falling back
            // when an older message or a resend arrives later.
            if (side.playerId == sender)
                side.lastSequence = std::max(side.lastSequence, number);
            m = std::min(m, side.lastSequence);
        }
        // What is stored here but not applied yet is in no game state this
        // machine can serve: a returning player takes it from the history,
        // even when every connected player has it already.
        stream.TrimHistory(std::min(m, GetLastAppliedSequence()));
    }
    // Each message taken while the history is awaited renews the waiting time, so a long resend
    // does not run out as long as it makes progress.
    if (taken && state == 9)
        stateTimer = 5.f;
    // The wait ends when the last requested number has been reached, whichever way the messages
    // came.
    if (state == 9 && stream.lastSequence >= requestedHistoryEnd)
        EnterNormalMode();
}

void MissionLobby::FlushPending()
{
    GameMessageStream& stream = m_room.stream;
    // The same conditions as in SendGameMessage. Without them a message would go straight back
    // into the queue and the loop would not end.
    while (checkTimer < 0.f && state == 5 && !excluded && !stream.pending.IsEmpty())
    {
        // The message is copied out first, because removing the head invalidates the bytes in the
        // queue and sending may append to it.
        std::vector<uint8_t> message(stream.pending.MessageAt(0),
                                     stream.pending.MessageAt(0) + LoadU32LE(stream.pending.MessageAt(0) + 4));
        stream.pending.RemoveHead();
        SendGameMessage(message.data());
    }
}

// Serves a range from the local history to a connected player. If only 125 to 130 are left of a
// request for 121 to 130, those are sent and a warning tells that the range is incomplete.
void MissionLobby::SendHistory(uint64_t peer, uint32_t first, uint32_t last)
{
    const LobbySide* side = FindSideByPlayer(peer);
    if (!side || !side->connected)
        return;
    LogTrace("Send history to [%" PRIu64 "] (%d - %d)", peer, int(first), int(last));
    GameMessageStream& stream = m_room.stream;
    bool sentFirst = false;
    bool sentLast = false;
    for (uint32_t at = 0; at < stream.history.GetUsedBytes(); at = stream.history.NextRecord(at))
    {
        uint8_t* message = stream.history.MessageAt(at);
        const uint32_t n = LoadU32LE(message + 32);
        if (n < first)
            continue;
        // Marks the message as a resend; without the mark the receiver would refuse messages that
        // name a sender other than this peer.
        message[25] |= 1;
        // Sent from a copy, since SendPeer takes a writable buffer and the history entry is to
        // remain as it is.
        std::vector<uint8_t> copy(message, message + LoadU32LE(message + 4));
        m_room.SendPeer(peer, copy.data());
        sentFirst = sentFirst || n == first;
        if (n == last)
        {
            sentLast = true;
            break;
        }
    }
    if (!sentFirst || !sentLast)
        LogWarning("Can't send history to [%" PRIu64 "] (%d - %d)", peer, int(first), int(last));
}

// Answers true when nothing is missing as far as the known marks tell; otherwise it asks for the
// gap and answers false, with the lobby now in state 9.
bool MissionLobby::CheckHistory()
{
    // A machine that waits for a game state takes everything up to it from
    // the state.
    if (stateWanted)
        return true;
    const uint64_t local = m_room.LocalId();
    // Looks for the connected player who has come furthest, the first of them on a tie. With 120
    // here and players at 125 and 130, the second is asked for 121 to 130.
    const LobbySide* best = nullptr;
    for (const LobbySide& side : m_setup.sides)
        if (side.connected && side.playerId != local && IsValidNetId(side.playerId) && side.lastSequence > 0 &&
            (!best || side.lastSequence > best->lastSequence))
            best = &side;
    if (!best || m_room.stream.lastSequence >= best->lastSequence)
        return true;
    RequestHistory(best->playerId, best->lastSequence);
    return false;
}

// Asks one peer for everything after the last stored number. The caller makes sure that last lies
// above it; a range with first above last would be refused by the receiver.
void MissionLobby::RequestHistory(uint64_t peer, uint32_t last)
{
    const uint32_t first = m_room.stream.lastSequence + 1;
    LogTrace("Send history request to [%" PRIu64 "] (%d - %d)", peer, int(first), int(last));
    std::vector<uint8_t> message = NewNetMessage(ZP_NM_REQUEST_HISTORY, NM_REQUEST_HISTORY_SIZE);
    StoreU64LE(message.data() + 12, m_room.LocalId());
    StoreU32LE(message.data() + 20, first);
    StoreU32LE(message.data() + 24, last);
    m_room.SendPeer(peer, message.data());
    // From now on resends are accepted from this peer alone, so a new request to another peer ends
    // the acceptance of those from the former one.
    resendSource = peer;
    requestedHistoryEnd = last;
    stateTimer = 5.f;
    // State 9 keeps newly sent messages in the pending queue until the gap is closed, so that they
    // are numbered behind the missing ones; EnterNormalMode then ends it.
    state = 9;
}
