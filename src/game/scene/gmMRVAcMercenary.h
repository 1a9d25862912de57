#pragma once
// Map objects whose use opens a game screen: the mercenary camp, which
// offers units for hire, and the unit upgrade point, which offers upgrades
// at its price factor.

#include "game/scene/gmMRVActionClass.h"

#include <memory>

enum MRVMERCENARY_TOKEN : int32_t
{
    MRVMERCENARY_UNIT = 50,
    MRVMERCENARY_MAP = 51,
};
constexpr int32_t MRVTOWN_UNIT_UPGRADE_KOFFICIENT = 50;

// A unit a camp offers. An offer of the description holds the id the
// kernel issues for the record itself; an offer of a mission script holds
// the offered unit's id (unit flag set).
class MercenaryOffer
{
public:
    MercenaryOffer();
    ~MercenaryOffer();
    MercenaryOffer(const MercenaryOffer&) = delete;
    MercenaryOffer& operator=(const MercenaryOffer&) = delete;

    // The offer stands for an existing unit from now on.
    void SetUnit(const ZPUID& unit);

    ZPUID id;
    CString name;
    int32_t price = 0;
    bool unit = false;
};

// A mercenary camp (kind 7, "mercenary").
class MRVAC_MERCENARY : public GMMRVActionClass
{
public:
    MRVAC_MERCENARY();
    ~MRVAC_MERCENARY() override;

    // Closes the screens and opens "TownHireUnitInterface" on the camp.
    bool Use(MRVUNIT* unit) override;
    // The units of the current map's section; all units when no section
    // names the map.
    bool LoadDesc(ZP_PARSER& parser) override;
    bool RegisterDescKeywords(ZP_PARSER& parser) override;

    // Appends an offer the camp owns from now on.
    void AddOffer(std::unique_ptr<MercenaryOffer> offer);

    CDynamicArray<MercenaryOffer*> offers;
};

// A unit upgrade point (kind 8, "unitupgrade").
class MRVAC_UNITUPGRADE : public GMMRVActionClass
{
public:
    MRVAC_UNITUPGRADE();

    // Opens "UnitUpgrade" and sends it the factor; false without a unit.
    bool Use(MRVUNIT* unit) override;
    // The last factor statement wins.
    bool LoadDesc(ZP_PARSER& parser) override;
    bool RegisterDescKeywords(ZP_PARSER& parser) override;

    float factor = 1.0f;
};

// Whether a section's map name names the current map: the same text, both
// empty, or both non-empty and equal in any case.
bool MercenaryMapMatches(const char* section, const char* current);
