// zptool net modparts / modsave: how a pack is cut into parts for sending, and
// how a received pack is saved (its free name and the renames due at exit).

#include "zptool.h"

#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "kernel/zp_start_params.h"
#include "net/zp_net_mod_exchange.h"
#include "platform/win32/win_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// The exchange's needs met by one user folder and nothing else.
class ToolModHost final : public ModExchangeHost
{
public:
    // The members are declared further down but are already built when this body runs, so the file
    // access can be handed over. The folders must exist before a host is made if their packs are
    // to be found, which is why NetModSave creates them first.
    explicit ToolModHost(const std::string& userFolder)
    {
        mods.SetFileAccess(&access);
        CString accepted;
        mods.Load(true, accepted, false, "", (userFolder + "/Mods\\").c_str(), (userFolder + "/Maps\\").c_str(),
                  "Resources\\", "System\\");
    }
    // No network or screen stands behind the host: both ids are 0, a send reports failure, and
    // notices, questions and restarts are dropped.
    uint64_t LocalId() override { return 0; }
    uint64_t OwnerId() override { return 0; }
    std::string PersonaName(uint64_t) override { return ""; }
    std::string LobbyIdentity() override { return ""; }
    bool SendToPeer(uint64_t, uint8_t*) override { return false; }
    void PostNotice(const char*, const char*, const char*) override {}
    void ShowQuestion(ModQuestion, const std::string&) override {}
    void CloseQuestion() override {}
    void MarkLobbyScreenForRefresh() override {}
    void LeaveLobbyToMainMenu() override {}
    ZP_MODIFICATIONS& Mods() override { return mods; }
    std::string Translate(const char* id) override { return id; }
    std::string GetModificationsSetting() override { return ""; }
    void SaveModificationsSetting(const std::string&) override {}
    void RequestRestart(const std::vector<std::string>&) override {}

    // The access refers to the table and the mods are given the access, so this order of
    // declaration builds each before its user and destroys it after.
    PackTable packs;
    PackTableFileAccess access{packs};
    ZP_MODIFICATIONS mods;
};

// The part of a path after the user folder, with "/" for every separator.
std::string InUserFolder(const std::string& path, const std::string& folder)
{
    // For the folder "u" the path "u/Mods\a" becomes "/Mods\a", then "/Mods/a" and at last
    // "Mods/a". A path that does not begin with the folder keeps its whole length, but its
    // separators are changed and leading ones dropped all the same.
    std::string out = path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
    for (char& c : out)
    {
        if (c == '\\')
            c = '/';
    }
    while (!out.empty() && out[0] == '/')
        out.erase(0, 1);
    return out;
}

} // namespace

int NetModParts(const ZpToolArgs& args)
{
    if (args.size() != 3 || args[1] != "--size")
        return ToolUsage("net modparts");
    char* end = nullptr;
    const unsigned long long size = strtoull(args[2].c_str(), &end, 10);
    // The end pointer refuses trailing text such as "12k". The minus is tested because strtoull
    // accepts it and wraps the value round. A number too large for it comes back as the largest
    // value and fails the limit, so the cast to 32 bits below loses nothing.
    if (args[2].empty() || *end || args[2][0] == '-' || size > 0xFFFFFFFFull)
        return ToolFail("--size wants a number of bytes below 4 GiB");
    const std::vector<ModPart> parts = SplitModParts(uint32_t(size));
    for (size_t i = 0; i < parts.size(); ++i)
        printf("part %zu %u last %d\n", i, parts[i].length, parts[i].last ? 1 : 0);
    return 0;
}

int NetModSave(const ZpToolArgs& args)
{
    std::string dir, kind, name, from;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--dir" && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == "--kind" && i + 1 < args.size())
            kind = args[++i];
        else if (args[i] == "--from" && i + 1 < args.size())
            from = args[++i];
        else if (name.empty() && args[i].compare(0, 2, "--") != 0)
            name = args[i];
        else
            return ToolUsage("net modsave");
    }
    // The kind is checked here because it becomes the prefix of the exchange's "kind:name" entry.
    if (dir.empty() || name.empty() || (kind != "mod" && kind != "map"))
        return ToolUsage("net modsave");
    // This check and the read of --from come before any folder is made, so a refusal leaves the
    // disk as it was.
    if (!IsPlainPackName(name))
        return ToolFail("cannot save %s:%s: not a plain pack name", kind.c_str(), name.c_str());
    std::string bytes = "pack";
    if (!from.empty())
    {
        std::string reason;
        if (!ReadWholeFile(from.c_str(), bytes, MOD_TRANSFER_MAX_BYTES, &reason))
            return ToolFail("cannot read %s: %s", from.c_str(), reason.c_str());
    }
    // The results are not looked at, since mkdir also fails for a folder that is already there.
    // Each call makes one level only, so the parent of --dir has to exist.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/Mods").c_str(), 0755);
    mkdir((dir + "/Maps").c_str(), 0755);
    ToolModHost host(dir);
    ModExchange exchange(host, 0, 0, false);
    // The exchange is put by hand into the state it needs for saving, the entry's name in files
    // and its bytes in the buffer, and no transfer is run.
    exchange.files = {kind + ":" + name};
    exchange.buffer.assign(bytes.begin(), bytes.end());
    // The list is shared through the start parameters; emptied here, it holds just the moves that
    // this save adds, which are printed below and not carried out.
    GetStartParams().pendingMoves.RemoveAll();
    if (!exchange.SaveReceivedFile())
        return ToolFail("cannot save %s:%s", kind.c_str(), name.c_str());
    printf("save %s\n", exchange.lastSaved.c_str());
    for (const PendingMove& move : GetStartParams().pendingMoves)
        printf("rename %s %s\n", InUserFolder(move.from.GetText(), dir).c_str(),
               InUserFolder(move.to.GetText(), dir).c_str());
    return 0;
}
