#pragma once
// The unit descriptions as the hex map's source of the preview models of its
// unit records: a record's profile names a description, whose first character
// scene, transparency and level-0 body parts make the model.

#include "hexmap/zp_hexmap_hooks.h"

class gmMRVUnitDescDatabase;

class UnitDescModelSource final : public HexUnitModelSource
{
public:
    // The database read; null reads the running game's.
    explicit UnitDescModelSource(const gmMRVUnitDescDatabase* descs = nullptr) : m_descs(descs) {}
    bool DescribeUnitModel(const char* profile, HexUnitModelDesc& out) override;
    void LoadBodyPart(const char* scene, const ZPUID& model, int32_t part) override;

private:
    const gmMRVUnitDescDatabase* m_descs;
};

// The source the hex map's hooks hold: the running game's descriptions.
HexUnitModelSource* GetGameUnitModelSource();
