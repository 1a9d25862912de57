#include "net/zp_net_mod_exchange.h"

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "kernel/zp_log.h"
#include "kernel/zp_start_params.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

ModExchange* s_currentExchange = nullptr;

// The largest message the transport carries, and so the largest reply list.
constexpr uint32_t kMaxModMessage = 1u << 20;

void StoreUuid(uint8_t* p, const UUID& uuid)
{
    StoreU32LE(p, uuid.Data1);
    StoreU16LE(p + 4, uuid.Data2);
    StoreU16LE(p + 6, uuid.Data3);
    memcpy(p + 8, uuid.Data4, 8);
}

UUID LoadUuid(const uint8_t* p)
{
    UUID uuid{};
    uuid.Data1 = LoadU32LE(p);
    uuid.Data2 = LoadU16LE(p + 4);
    uuid.Data3 = LoadU16LE(p + 6);
    memcpy(uuid.Data4, p + 8, 8);
    return uuid;
}

bool SameModUuid(const UUID& a, const UUID& b) { return memcmp(&a, &b, sizeof(UUID)) == 0; }

std::vector<uint8_t> NewModMessage(uint32_t type, uint32_t size)
{
    std::vector<uint8_t> message(size, 0);
    StoreU32LE(message.data(), type);
    StoreU32LE(message.data() + 4, size);
    return message;
}

bool ModFixedSize(const uint8_t* message, uint32_t size, uint32_t type, uint32_t fixed, std::string& reason)
{
    if (!message || size < fixed)
    {
        reason = "message too short";
        return false;
    }
    if (LoadU32LE(message) != type || LoadU32LE(message + 4) != size)
    {
        reason = "message type or size differs";
        return false;
    }
    return true;
}

// An array pair {count, offset from the pair} of count records of width
// bytes; false when it leaves the message.
bool ReadArrayPair(const uint8_t* message, uint32_t size, uint32_t pairOffset, uint32_t width, uint32_t& count,
                   uint32_t& first, std::string& reason)
{
    count = LoadU32LE(message + pairOffset);
    const int32_t offset = int32_t(LoadU32LE(message + pairOffset + 4));
    if (count == 0)
    {
        first = 0;
        return true;
    }
    const int64_t start = int64_t(pairOffset) + offset;
    if (start < 0 || uint64_t(start) + uint64_t(count) * width > size)
    {
        reason = "array outside the message";
        return false;
    }
    first = uint32_t(start);
    return true;
}

std::string Trim(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size())
    {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        std::string name = Trim(list.substr(start, comma - start));
        if (!name.empty())
            out.push_back(name);
        start = comma + 1;
    }
    return out;
}

// "mod:foo" -> kind 0 and "foo"; "map:foo" -> 1; anything else 2.
int32_t SplitPrefix(const std::string& prefixed, std::string& name)
{
    CString text(prefixed.c_str());
    const int32_t kind = StripModPrefix(text);
    name = text.GetText();
    return kind;
}

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    std::string base = folder;
    while (!base.empty() && (base.back() == '\\' || base.back() == '/'))
        base.pop_back();
    return base + "\\" + name + ".zppack";
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

std::string FormatMegabytes(uint32_t bytes)
{
    char text[32];
    snprintf(text, sizeof(text), "%.1f", double(bytes) / 1048576.0);
    return text;
}

std::string ReplaceParams(std::string text, const std::string& a, const std::string& b, const std::string& c)
{
    const std::string params[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
    {
        const std::string marker = "%" + std::to_string(i + 1);
        size_t at = text.find(marker);
        if (at != std::string::npos)
            text.replace(at, marker.size(), params[i]);
    }
    return text;
}

} // namespace

ModExchange* GetCurrentModExchange() { return s_currentExchange; }

void ModExchangeTransportRoom(ZP_NET_STEAM& net, uint64_t peer, uint64_t bytes)
{
    NetPeer* found = net.FindPeerIfAny(peer);
    if (found && bytes < (1ull << 31))
        found->unacknowledged.Reserve(uint32_t(bytes));
}

std::vector<ModPart> SplitModParts(uint32_t size)
{
    std::vector<ModPart> parts;
    for (uint32_t offset = 0; offset < size; offset += MOD_PART_BYTES)
    {
        ModPart part;
        part.offset = offset;
        part.length = size - offset < MOD_PART_BYTES ? size - offset : MOD_PART_BYTES;
        part.last = offset + part.length == size;
        parts.push_back(part);
    }
    return parts;
}

bool BuildModsRequest(std::vector<uint8_t>& out, uint64_t requester, const std::vector<ModWanted>& wanted)
{
    const uint64_t size = NM_MODS_REQUEST_SIZE + uint64_t(wanted.size()) * NM_MODS_RECORD_SIZE;
    if (size > kMaxModMessage)
        return false;
    out = NewModMessage(GMMRV_NM_MODS_REQUEST, uint32_t(size));
    StoreU64LE(out.data() + 32, requester);
    StoreU32LE(out.data() + 40, uint32_t(wanted.size()));
    StoreU32LE(out.data() + 44, wanted.empty() ? 0 : NM_MODS_REQUEST_SIZE - 40);
    uint8_t* p = out.data() + NM_MODS_REQUEST_SIZE;
    for (const ModWanted& w : wanted)
    {
        StoreUuid(p, w.uuid);
        p[16] = w.kind;
        p += NM_MODS_RECORD_SIZE;
    }
    return true;
}

bool ReadModsRequest(const uint8_t* message, uint32_t size, uint64_t& requester, std::vector<ModWanted>& wanted,
                     std::string& reason)
{
    wanted.clear();
    if (!ModFixedSize(message, size, GMMRV_NM_MODS_REQUEST, NM_MODS_REQUEST_SIZE, reason))
        return false;
    requester = LoadU64LE(message + 32);
    uint32_t count = 0, first = 0;
    if (!ReadArrayPair(message, size, 40, NM_MODS_RECORD_SIZE, count, first, reason))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* p = message + first + i * NM_MODS_RECORD_SIZE;
        ModWanted w;
        w.uuid = LoadUuid(p);
        w.kind = p[16];
        if (w.kind > 1)
        {
            reason = "unknown pack kind";
            return false;
        }
        wanted.push_back(w);
    }
    return true;
}

std::vector<uint8_t> BuildModsReply(uint32_t total, const std::string* list)
{
    const uint32_t textSize = list ? uint32_t(list->size()) + 1 : 0;
    std::vector<uint8_t> out = NewModMessage(GMMRV_NM_MODS_REPLY, NM_MODS_REPLY_SIZE + textSize);
    StoreU32LE(out.data() + 32, total);
    if (list)
    {
        StoreU32LE(out.data() + 36, NM_MODS_REPLY_SIZE - 36);
        memcpy(out.data() + NM_MODS_REPLY_SIZE, list->c_str(), textSize);
    }
    else
        StoreU32LE(out.data() + 36, 0xFFFFFFFFu);
    return out;
}

bool ReadModsReply(const uint8_t* message, uint32_t size, uint32_t& total, std::string& list, std::string& reason)
{
    list.clear();
    if (!ModFixedSize(message, size, GMMRV_NM_MODS_REPLY, NM_MODS_REPLY_SIZE, reason))
        return false;
    total = LoadU32LE(message + 32);
    bool present = false;
    if (!ReadMessageString(message, size, 36, list, present))
    {
        reason = "file list outside the message";
        return false;
    }
    if (total != 0 && !present)
    {
        reason = "files announced without names";
        return false;
    }
    return true;
}

std::vector<uint8_t> BuildModsData(int32_t index, uint32_t offset, bool last, const uint8_t* bytes, uint32_t length)
{
    std::vector<uint8_t> out = NewModMessage(GMMRV_NM_MODS_DATA, NM_MODS_DATA_SIZE + (bytes ? length : 0));
    StoreU32LE(out.data() + 32, uint32_t(index));
    StoreU32LE(out.data() + 36, offset);
    out[40] = last ? 1 : 0;
    if (bytes)
    {
        StoreU32LE(out.data() + 41, length);
        StoreU32LE(out.data() + 45, NM_MODS_DATA_SIZE - 41);
        if (length)
            memcpy(out.data() + NM_MODS_DATA_SIZE, bytes, length);
    }
    else
    {
        StoreU32LE(out.data() + 41, 0xFFFFFFFFu);
        StoreU32LE(out.data() + 45, 0xFFFFFFFFu);
    }
    return out;
}

bool ReadModsData(const uint8_t* message, uint32_t size, ModDataPart& out, std::string& reason)
{
    out = ModDataPart();
    if (!ModFixedSize(message, size, GMMRV_NM_MODS_DATA, NM_MODS_DATA_SIZE, reason))
        return false;
    out.index = int32_t(LoadU32LE(message + 32));
    out.offset = LoadU32LE(message + 36);
    out.last = message[40];
    if (out.index == -1)
        return true;
    if (out.index < 0)
    {
        reason = "negative file index";
        return false;
    }
    uint32_t first = 0;
    if (!ReadArrayPair(message, size, 41, 1, out.length, first, reason))
        return false;
    if (out.length > MOD_PART_BYTES)
    {
        reason = "part larger than 10000 bytes";
        return false;
    }
    out.bytes = message + first;
    return true;
}

bool IsPlainPackName(const std::string& name)
{
    if (name.empty() || name.size() > MOD_PACK_NAME_MAX || name[0] == '-' || name[0] == '.' ||
        name.find("..") != std::string::npos)
        return false;
    for (char c : name)
    {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string NextFreeName(const std::string& name)
{
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    if (digits == name.size())
        return name + "1";
    // Carry through the digits as text, so that no length overflows a number.
    std::string number = name.substr(digits);
    int i = int(number.size()) - 1;
    for (; i >= 0; --i)
    {
        if (number[i] == '9')
            number[i] = '0';
        else
        {
            number[i] += 1;
            break;
        }
    }
    if (i < 0)
        number.insert(number.begin(), '1');
    return name.substr(0, digits) + number;
}

ModExchange::ModExchange(ModExchangeHost& host, uint64_t lobbyId, uint8_t invited, bool checkAtOnce)
    : state(checkAtOnce ? MODX_CHECK : MODX_IDLE), lobby(lobbyId), viaConnect(invited), m_host(host)
{
}

ModExchange::~ModExchange()
{
    if (s_currentExchange == this)
        s_currentExchange = nullptr;
}

std::string ModExchange::GetStatusText()
{
    switch (state)
    {
    case MODX_CHECK:
        if (!CheckLobbyMods())
            return "net_error_in_mods";
        m_host.MarkLobbyScreenForRefresh();
        return "";
    case MODX_REJECTED: return "net_reject_mods";
    case MODX_FAILED: return "net_error_download_mods";
    default: return "";
    }
}

void ModExchange::SetLobbyMap(bool noMapPack, const ModRecord* localRecord, const ModRecord* lobbyRecord)
{
    if (state != MODX_IDLE && state != MODX_CHECK && state != MODX_DOWNLOAD_QUESTION)
        return;
    mapFile.clear();
    mapMod.clear();
    mapModId = UUID{};
    mapModDigests.Clear();
    if (!noMapPack && lobbyRecord)
    {
        const bool same = localRecord && SameModUuid(localRecord->uuid, lobbyRecord->uuid) &&
                          localRecord->digests == lobbyRecord->digests;
        if (!same)
        {
            mapFile = localRecord ? localRecord->fileName.GetText() : "";
            mapMod = lobbyRecord->name.GetText();
            mapModId = lobbyRecord->uuid;
            mapModDigests = lobbyRecord->digests;
        }
    }
    m_host.CloseQuestion();
    state = MODX_CHECK;
}

bool ModExchange::CheckLobbyMods()
{
    state = MODX_IDLE;
    expectedBytes = 0;
    received = 0;
    fileIndex = 0;
    const bool needMap = !mapFile.empty() || !mapMod.empty();
    ZP_MODIFICATIONS& mods = m_host.Mods();
    const std::string identity = m_host.LobbyIdentity();
    if (identity == mods.GetIdentityText().GetText() && !needMap)
        return true;
    CDynamicArray<ModMatch> matches;
    mods.MatchRequiredMods(identity.c_str(), matches);
    if (matches.IsEmpty())
    {
        // An identity always lists the main data: nothing back means it did not parse.
        ModDigests a, b;
        CDynamicArray<ModRecord> records;
        if (!ParseModRecord(identity.c_str(), a, b, records))
        {
            LogError("Can't parse lobby identity");
            return false;
        }
    }
    if (matches.IsEmpty() && !needMap)
        return true;

    wantedMods.clear();
    wantedMaps.clear();
    std::string download;
    CDynamicArray<CString> activate;
    auto addMissing = [&](const std::string& name) {
        download += download.empty() ? m_host.Translate("net_need_download_mods") + " " : ", ";
        download += Quoted(name);
    };
    for (const ModMatch& m : matches)
    {
        if (m.status == 0 || m.status == 1)
            activate.Add(CString((std::string("mod:") + m.fileName.GetText()).c_str()));
        else if (m.status == 3 || m.status == 4)
        {
            addMissing(m.name.GetText());
            wantedMods.push_back(m.uuid);
        }
    }
    std::string mapPack;
    if (!mapMod.empty())
    {
        CDynamicArray<ModRecord> maps;
        mods.CollectFolderMods(MOD_TYPE_MAP, maps);
        const ModRecord* found = nullptr;
        for (const ModRecord& r : maps)
        {
            if (SameModUuid(r.uuid, mapModId) && r.digests == mapModDigests)
                found = &r;
        }
        if (!found)
        {
            addMissing(mapMod);
            wantedMaps.push_back(mapModId);
        }
        else
            mapPack = std::string("map:") + found->fileName.GetText();
    }
    if (!download.empty())
    {
        state = MODX_DOWNLOAD_QUESTION;
        s_currentExchange = this;
        m_host.ShowQuestion(ModQuestion::Download, download);
        return true;
    }
    CDynamicArray<CString> currentMods, currentMaps, keptMaps;
    ParseModNameList(m_host.GetModificationsSetting().c_str(), currentMods, currentMaps);
    if (!mapPack.empty())
        keptMaps.Add(CString(mapPack.substr(4).c_str()));
    for (const CString& entry : currentMaps)
    {
        if (strcasecmp(entry.GetText(), mapFile.c_str()) == 0 ||
            (!mapPack.empty() && strcasecmp(entry.GetText(), mapPack.c_str() + 4) == 0))
            continue;
        keptMaps.Add(entry);
    }
    CDynamicArray<CString> activateNames;
    for (const CString& entry : activate)
        activateNames.Add(CString(entry.GetText() + 4));
    CString list;
    FormatModNameList(activateNames, keptMaps, list);
    pendingList = list.GetText();
    restartArgument = std::to_string(lobby);
    state = MODX_RESTART_QUESTION;
    s_currentExchange = this;
    m_host.ShowQuestion(ModQuestion::Restart, m_host.Translate("msg_ModsChangeReset"));
    return true;
}

void ModExchange::SendModsRequest()
{
    provider = m_host.OwnerId();
    std::vector<ModWanted> wanted;
    std::string names;
    for (const UUID& u : wantedMods)
    {
        wanted.push_back({u, 0});
        names += std::string(" mod:") + UuidToText(u).GetText();
    }
    for (const UUID& u : wantedMaps)
    {
        wanted.push_back({u, 1});
        names += std::string(" map:") + UuidToText(u).GetText();
    }
    std::vector<uint8_t> message;
    LogTrace("Send mods request %s", names.c_str());
    if (BuildModsRequest(message, m_host.LocalId(), wanted))
        m_host.SendToPeer(provider, message.data());
    m_askedCount = uint32_t(wanted.size());
    state = MODX_REQUEST_SENT;
    received = 0;
}

void ModExchange::Answer(ModQuestion which, bool ok)
{
    if (s_currentExchange == this)
        s_currentExchange = nullptr;
    switch (which)
    {
    case ModQuestion::Download:
        if (ok)
            SendModsRequest();
        else
        {
            LogTrace("Leave lobby on no download mods");
            m_host.LeaveLobbyToMainMenu();
        }
        break;
    case ModQuestion::Restart:
        if (ok)
            Restart();
        else
        {
            LogTrace("Leave lobby on no reset mods");
            m_host.LeaveLobbyToMainMenu();
        }
        break;
    case ModQuestion::Request:
        if (!requests.empty())
            requests.front().status = ok ? 2 : 3;
        break;
    }
}

void ModExchange::Restart()
{
    m_host.PostNotice("msg_restart_mods", m_host.PersonaName(m_host.LocalId()).c_str(), nullptr);
    m_host.SaveModificationsSetting(pendingList);
    m_host.RequestRestart({viaConnect ? "+connect" : "+reconnect", restartArgument});
}

bool ModExchange::OnMessage(const uint8_t* message, uint64_t sender)
{
    if (!message)
        return false;
    const uint32_t type = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    switch (type)
    {
    case GMMRV_NM_MODS_REQUEST: OnRequest(message, size, sender); return true;
    case GMMRV_NM_MODS_REPLY: OnReply(message, size, sender); return true;
    case GMMRV_NM_MODS_DATA: OnData(message, size, sender); return true;
    default: return false;
    }
}

void ModExchange::Decline(uint64_t peer)
{
    std::vector<uint8_t> decline = BuildModsReply(0, nullptr);
    m_host.SendToPeer(peer, decline.data());
    LogTrace("Decline mods request");
}

void ModExchange::OnRequest(const uint8_t* message, uint32_t size, uint64_t sender)
{
    if (m_host.OwnerId() != m_host.LocalId())
        return;
    uint64_t requester = 0;
    std::vector<ModWanted> wanted;
    std::string reason;
    if (!ReadModsRequest(message, size, requester, wanted, reason))
    {
        LogError("Bad mods request: %s", reason.c_str());
        return;
    }
    // The packs go to the machine the request came from, whatever id it wrote.
    if (requester != sender)
    {
        LogError("Bad mods request: requester [%" PRIu64 "] is not its sender [%" PRIu64 "]", requester, sender);
        return;
    }
    const std::string persona = m_host.PersonaName(requester);
    LogTrace("add mods request from '%s'", persona.c_str());
    ZP_MODIFICATIONS& mods = m_host.Mods();
    CDynamicArray<ModRecord> modPacks, mapPacks;
    mods.CollectFolderMods(MOD_TYPE_MOD, modPacks);
    mods.CollectFolderMods(MOD_TYPE_MAP, mapPacks);
    CDynamicArray<CString> modNames, mapNames;
    std::string display;
    uint64_t total = 0;
    for (const ModWanted& w : wanted)
    {
        const ModRecord* found = nullptr;
        for (const ModRecord& r : w.kind == 0 ? modPacks : mapPacks)
        {
            if (SameModUuid(r.uuid, w.uuid))
            {
                found = &r;
                break;
            }
        }
        if (!found)
        {
            Decline(requester);
            return;
        }
        // A member saves only plain names: a pack named otherwise cannot travel.
        if (!IsPlainPackName(found->fileName.GetText()))
        {
            LogError("Can't send mod file %s: not a plain pack name", found->fileName.GetText());
            Decline(requester);
            return;
        }
        (w.kind == 0 ? modNames : mapNames).Add(found->fileName);
        display += (display.empty() ? "" : ", ") + Quoted(found->name.GetText());
        total += found->dataSize;
    }
    if (wanted.empty() || total > MOD_TRANSFER_MAX_BYTES)
    {
        if (total > MOD_TRANSFER_MAX_BYTES)
            LogError("Mods request for %" PRIu64 " bytes, more than %u", total, MOD_TRANSFER_MAX_BYTES);
        Decline(requester);
        return;
    }
    ModRequest request;
    request.requester = requester;
    CString list;
    FormatModNameList(modNames, mapNames, list);
    request.fileList = list.GetText();
    request.totalBytes = uint32_t(total);
    request.question = ReplaceParams(m_host.Translate("net_requested_mods"), persona, display,
                                     std::to_string(total / 1048576));
    requests.push_back(request);
}

void ModExchange::Update(bool mayAsk)
{
    if (requests.empty())
        return;
    ModRequest& first = requests.front();
    if (first.status == 0 && mayAsk)
    {
        first.status = 1;
        s_currentExchange = this;
        m_host.ShowQuestion(ModQuestion::Request, first.question);
    }
    else if (first.status == 2)
    {
        const std::string persona = m_host.PersonaName(first.requester);
        m_host.PostNotice("msg_send_mods", persona.c_str(), FormatMegabytes(first.totalBytes).c_str());
        const ModRequest taken = first;
        requests.erase(requests.begin());
        SendMods(taken.fileList, taken.requester, taken.totalBytes);
    }
    else if (first.status == 3)
    {
        Decline(first.requester);
        requests.erase(requests.begin());
    }
}

std::string ModExchange::FolderOf(const std::string& prefixed, std::string& name) const
{
    const int32_t kind = SplitPrefix(prefixed, name);
    ZP_MODIFICATIONS& mods = m_host.Mods();
    if (kind == 0)
        return mods.GetModsFolder().GetText();
    if (kind == 1)
        return mods.GetMapsFolder().GetText();
    return "";
}

void ModExchange::SendMods(const std::string& list, uint64_t peer, uint32_t requestTotal)
{
    LogTrace("Send replay mods %s", list.c_str());
    uint64_t total = 0;
    std::vector<std::string> names = SplitNames(list);
    // The reply announces the sizes of the files as they are now.
    std::vector<std::string> contents(names.size());
    bool failed = false;
    for (size_t i = 0; i < names.size() && !failed; ++i)
    {
        std::string name;
        const std::string folder = FolderOf(names[i], name);
        if (folder.empty())
        {
            LogError("Error mod file type %s", names[i].c_str());
            failed = true;
            break;
        }
        const std::string path = JoinFolder(folder, name);
        const std::string real = ResolvePath(path);
        if (!IsRegularFile(real.c_str()))
        {
            LogError("Can't open mod file %s", path.c_str());
            failed = true;
            break;
        }
        if (!ReadWholeFile(real.c_str(), contents[i], MOD_TRANSFER_MAX_BYTES))
        {
            LogError("Error read mod file %s", path.c_str());
            failed = true;
            break;
        }
        if (contents[i].empty())
        {
            LogError("Empty mod file %s", path.c_str());
            failed = true;
            break;
        }
        total += contents[i].size();
        // The files may have grown since the request was asked.
        if (total > MOD_TRANSFER_MAX_BYTES)
        {
            LogError("Error mod transfer of more than %u bytes", MOD_TRANSFER_MAX_BYTES);
            failed = true;
            break;
        }
    }
    // A failed read still announces a transfer, so that the member takes the
    // failure report that follows and ends its download.
    std::vector<uint8_t> reply = BuildModsReply(failed ? (requestTotal ? requestTotal : 1) : uint32_t(total), &list);
    m_host.SendToPeer(peer, reply.data());
    if (failed)
    {
        LogError("Send error mod transfer %s", list.c_str());
        std::vector<uint8_t> report = BuildModsData(-1, 0, false, nullptr, 0);
        m_host.SendToPeer(peer, report.data());
        return;
    }
    uint64_t queued = 0;
    for (const std::string& c : contents)
        queued += c.size() + (c.size() / MOD_PART_BYTES + 1) * (NM_MODS_DATA_SIZE + 4);
    m_host.PrepareSend(peer, queued);
    for (size_t i = 0; i < names.size(); ++i)
    {
        LogTrace("Send mod %s parts", names[i].c_str());
        const auto* bytes = reinterpret_cast<const uint8_t*>(contents[i].data());
        for (const ModPart& part : SplitModParts(uint32_t(contents[i].size())))
        {
            std::vector<uint8_t> data = BuildModsData(int32_t(i), part.offset, part.last, bytes + part.offset,
                                                      part.length);
            m_host.SendToPeer(peer, data.data());
        }
    }
}

void ModExchange::Fail(const char* log)
{
    LogError("%s", log);
    buffer.clear();
    state = MODX_FAILED;
}

void ModExchange::OnReply(const uint8_t* message, uint32_t size, uint64_t sender)
{
    if (state != MODX_REQUEST_SENT)
    {
        LogTrace("Ignore mods reply");
        return;
    }
    // Only the machine asked may answer; another's reply ends nothing.
    if (sender != provider)
    {
        LogError("Ignore mods reply from [%" PRIu64 "], not from [%" PRIu64 "]", sender, provider);
        return;
    }
    uint32_t total = 0;
    std::string list, reason;
    if (!ReadModsReply(message, size, total, list, reason))
    {
        Fail(("Receive mods reply error: " + reason).c_str());
        return;
    }
    LogTrace("Receive mods reply %s", list.c_str());
    if (total > MOD_TRANSFER_MAX_BYTES)
    {
        Fail(("Receive mods reply error: " + std::to_string(total) + " bytes announced, more than " +
              std::to_string(MOD_TRANSFER_MAX_BYTES))
                 .c_str());
        return;
    }
    expectedBytes = total;
    received = 0;
    fileIndex = 0;
    buffer.clear();
    files = SplitNames(list);
    if (total == 0)
    {
        state = MODX_REJECTED;
        return;
    }
    // A reply is checked before anything is written: it names no more files
    // than were asked for, each a plain name under a known prefix.
    if (files.empty() || files.size() > m_askedCount)
    {
        Fail("Receive mods reply error: more files than asked");
        return;
    }
    for (const std::string& f : files)
    {
        std::string name;
        if (FolderOf(f, name).empty() || !IsPlainPackName(name))
        {
            Fail(("Receive mods reply error: bad file name " + f).c_str());
            return;
        }
    }
    state = MODX_RECEIVING;
}

void ModExchange::OnData(const uint8_t* message, uint32_t size, uint64_t sender)
{
    // Parts after the end of a download (or before its reply) are ignored.
    if (state != MODX_RECEIVING)
    {
        LogTrace("Ignore mods data part");
        return;
    }
    if (sender != provider)
    {
        LogError("Ignore mods data part from [%" PRIu64 "], not from [%" PRIu64 "]", sender, provider);
        return;
    }
    ModDataPart part;
    std::string reason;
    if (!ReadModsData(message, size, part, reason))
    {
        Fail(("Receive mods data error: " + reason).c_str());
        return;
    }
    if (part.index < 0 || uint32_t(part.index) != fileIndex || fileIndex >= files.size() ||
        part.offset != buffer.size())
    {
        Fail("Receive mods data error");
        return;
    }
    // What arrives is bounded by what the reply announced, which the bound
    // of a transfer bounds in turn.
    if (uint64_t(received) + part.length > expectedBytes || uint64_t(received) + part.length > MOD_TRANSFER_MAX_BYTES)
    {
        Fail("Receive mods data error: more bytes than the reply announced");
        return;
    }
    LogTrace("Receive mods data part");
    received += part.length;
    buffer.insert(buffer.end(), part.bytes, part.bytes + part.length);
    if (!part.last)
        return;
    if (!SaveReceivedFile())
    {
        Fail("Can't save mod");
        return;
    }
    LogTrace("Save mod");
    fileIndex += 1;
    buffer.clear();
    if (fileIndex >= files.size())
        state = MODX_CHECK;
}

bool ModExchange::SaveReceivedFile()
{
    if (buffer.empty() || fileIndex >= files.size())
        return false;
    std::string name;
    const std::string folder = FolderOf(files[fileIndex], name);
    if (folder.empty() || !IsPlainPackName(name))
    {
        LogError("Can't save mod file: '%s' is not a plain pack name", files[fileIndex].c_str());
        return false;
    }
    std::string path = JoinFolder(folder, name);
    while (IsNameTaken(ResolvePath(path).c_str()))
    {
        name = NextFreeName(name);
        path = JoinFolder(folder, name);
    }
    std::string why;
    if (!ReplaceFileContents(ResolvePath(path).c_str(), buffer.data(), buffer.size(), &why))
    {
        LogError("Can't write mod file %s: %s", path.c_str(), why.c_str());
        return false;
    }
    lastSaved = name + ".zppack";
    const int32_t kind = SplitPrefix(files[fileIndex], name);
    ModRecord saved;
    ZP_MODIFICATIONS& mods = m_host.Mods();
    if (mods.ReadModRecord(saved, path.c_str(), kind == 1 ? MOD_TYPE_MAP : MOD_TYPE_MOD) && !saved.name.IsEmpty())
    {
        CDynamicArray<ModRecord> others;
        mods.CollectFolderMods(kind == 1 ? MOD_TYPE_MAP : MOD_TYPE_MOD, others);
        for (const ModRecord& other : others)
        {
            if (!SameModUuid(other.uuid, saved.uuid) || strcasecmp(other.fileName.GetText(), saved.fileName.GetText()) == 0)
                continue;
            PendingMove move;
            move.from = CString(JoinFolder(folder, other.fileName.GetText()).c_str());
            move.to = move.from + ".bak";
            GetStartParams().pendingMoves.Add(move);
        }
    }
    return true;
}
