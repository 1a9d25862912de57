// What the world map's quests ask of the core: the game's state (local
// turn, mode, network and hot-seat games, the dialog screen, the active
// unit), their events, the mission end and the save lock. The operations
// the script commands name are kept as the core's requests ("Record") until
// the core carries each of them out itself.

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"

#include <string>

namespace {

class CoreQuestRequests final : public QuestCore
{
public:
    bool IsLocalTurn() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->Net_IsLocalTurnOrOffline() : QuestCore::IsLocalTurn();
    }
    int32_t GetGameMode() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->gameMode : QuestCore::GetGameMode();
    }
    void SetGameMode(int32_t mode) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->SetGameMode(mode);
    }
    bool IsNetworkGame() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->networkGame != 0;
    }
    bool IsNetworkOrHotSeat() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->IsNetworkOrHotseat();
    }
    bool IsQuietTurn() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->IsCurrentSideComputer() && core->IsNetworkOrAnyHotseat();
    }
    bool IsDialogOpen() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->IsInterfaceOpen("DialogInterface");
    }
    ZPUID GetActiveUnitId() const override
    {
        ZPUID id;
        if (const GMMRVCORE* core = GMMRVCORE::Get())
            core->GetActiveUnitId(id);
        return id;
    }
    void SendScriptEvent(const char* param1, const char* param2, const char* eventName, int32_t value) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->SendScriptEvent(param1, param2, eventName, value);
    }
    bool Call(const char* operation, const QuestCallArgs& args) override
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        if (!core)
            return true;
        const std::string text = QuestCallText(operation, args);
        const size_t blank = text.find(' ');
        core->Record(operation, blank == std::string::npos ? std::string() : text.substr(blank + 1));
        return true;
    }
    void SetMissionVictory(bool victory) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->missionVictory = victory;
    }
    void SetSaveBlocked(bool blocked) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->saveBlocked = blocked;
    }
};

CoreQuestRequests s_coreQuests;
const bool s_coreQuestsSet = (SetQuestCore(&s_coreQuests), true);

} // namespace
