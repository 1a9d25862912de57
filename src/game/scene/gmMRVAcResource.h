#pragma once
// Map objects that belong to whoever holds the land around them: resource
// sources pay their owner every turn, power nodes are plain owned nodes, and
// guardian nodes are captured by the unit that uses them and guarded by a
// rod unit summoned for the new owner.

#include "game/scene/gmMRVActionClass.h"

// The extra keywords of a resource source's description.
enum MRVAC_RESOURCE_TOKEN : int32_t
{
    PERTURN = 57,
    TRES_SIZE = 58,
    TRES_RES = 59,
};

// A resource source (kind 3, "resource").
class MRVAC_RESOURCE : public GMMRVActionClass
{
public:
    MRVAC_RESOURCE();

    bool Init(const char* profileName, const Vector3& where) override;
    bool IsVisitable() override { return false; }
    bool IsUsable(const char*) override { return true; }
    // 1 for the owner's side (any case), 0 for every other side.
    int32_t GetUseState(const char* sideName) override;
    int32_t GetResourceIncome() override { return perTurn; }
    bool RegisterDescKeywords(ZP_PARSER& parser) override;
    bool ParseDescToken(ZP_PARSER& parser, int32_t token) override;
    bool WriteHeader(std::string& out) override;
    bool ReadHeader(ZP_PARSER& parser) override;

    // resourceName (the common field the scene's income reads) names the
    // resource paid.
    int32_t perTurn = 0;
    int32_t size = 0;
};

// A power node (kind 5, "powernode").
class MRVAC_POWERNODE : public GMMRVActionClass
{
public:
    MRVAC_POWERNODE();

    bool Init(const char* profileName, const Vector3& where) override;
    bool IsVisitable() override { return false; }
};

// A guardian node (kind 10, "GuardianNode").
class MRVAC_GUARDIANNODE : public GMMRVActionClass
{
public:
    MRVAC_GUARDIANNODE();

    bool Init(const char* profileName, const Vector3& where) override;
    // Captures the node for the unit's side and summons its rod.
    bool Use(MRVUNIT* unit) override;
    bool IsVisitable() override { return true; }
    bool IsUsable(const char*) override { return true; }
};

// The rod profile a side's guardian node summons.
CString GuardianRodProfile(const char* sideName);
