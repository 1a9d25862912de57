#pragma once
// ZP_TECHNIQUE_MANAGER: the named sets of device states that drawing code
// switches on around a draw and off again. Each technique is one text file
// "system\technique\NAME.tch" of render, texture-stage and sampler states
// written as keyword lines ("zenable = true", "colorop [0] = modulate");
// the graphics service owns one manager, reads every file at start-up and
// applies a technique by its id (its index, which never changes).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_PARSER;

// Value markers of ValueToken besides keyword ids.
constexpr int32_t TECHNIQUE_VALUE_INTEGER = -1;
constexpr int32_t TECHNIQUE_VALUE_REAL = -16;
constexpr int32_t TECHNIQUE_VALUE_COLOUR = -15;

// The render-state memo: per render state below 256 the value that a
// technique begin or end last set, 0xFFFFFFFF for none. One for the program.
constexpr uint32_t TECHNIQUE_MEMO_SIZE = 256;
uint32_t* TechniqueRenderStateMemo();
void ResetTechniqueRenderStateMemo();

struct ZPTechniqueState
{
    uint32_t State = 0;
    uint32_t Value = 0;
    int32_t StateToken = 0;
    int32_t ValueToken = 0;
    // R, G, B, A of a colour line, for the writer.
    uint8_t Colour[4] = {0, 0, 0, 0};
};

struct ZPTechniqueStageState
{
    uint32_t Stage = 0;
    uint32_t Type = 0;
    uint32_t Value = 0;
    int32_t TypeToken = 0;
    int32_t ValueToken = 0;
};

struct ZPTechnique
{
    CString Name;
    uint32_t NameHash = 0;
    int32_t Index = -1;
    std::vector<ZPTechniqueState> RenderStates;
    std::vector<ZPTechniqueStageState> StageStates;
    std::vector<ZPTechniqueStageState> SamplerStates;
    bool Blended = false;
};

class ZP_TECHNIQUE_MANAGER
{
public:
    ZP_TECHNIQUE_MANAGER();
    ~ZP_TECHNIQUE_MANAGER();
    ZP_TECHNIQUE_MANAGER(const ZP_TECHNIQUE_MANAGER&) = delete;
    ZP_TECHNIQUE_MANAGER& operator=(const ZP_TECHNIQUE_MANAGER&) = delete;

    // Every "system\Technique\*.tch" of the game data; the memo is reset
    // when at least one file was listed. False when none was.
    bool LoadAll();
    // Reads the file of name into the technique index, or a new technique
    // for -1; the technique's id.
    int32_t LoadTechniqueFile(int32_t index, const char* name);
    // The same over a text in memory (length bytes, NUL bytes inside read as
    // blanks); the file readers and the fuzz target go through it.
    int32_t LoadTechniqueText(int32_t index, const char* name, const char* text, uint32_t length);
    // count: a power of two.
    void SetHashSize(uint32_t count);
    // False when a technique of that name is already in its bucket.
    bool AddToHash(const char* name, int32_t index);
    int32_t Find(const char* name) const;
    // The first technique of that name by a linear search, or null.
    ZPTechnique* FindRecord(const char* name);

    int32_t GetCount() const { return int32_t(m_techniques.GetCount()); }
    // Past the end: the shared empty record.
    const ZPTechnique& Get(int32_t id) const { return m_techniques[uint32_t(id)]; }
    ZPTechnique* GetRecord(int32_t id) { return id >= 0 && id < GetCount() ? &m_techniques[uint32_t(id)] : nullptr; }

    // The text of a technique file for technique; and the file
    // "System\Technique\" + name + ".tch" replaced by it (a failed write
    // keeps the old file; false).
    std::string WriteTechniqueText(const ZPTechnique& technique) const;
    bool WriteTechniqueFile(const ZPTechnique& technique, const char* name) const;

    // The token name the writer prints for a token id.
    const char* GetTokenName(int32_t id) const;
    // The Direct3D value a keyword id stands for; false for none.
    static bool KeywordValue(int32_t id, uint32_t& value);
    // Whether a value keyword id lies in the range a state keyword allows.
    static bool ValueInRange(int32_t stateToken, int32_t valueToken);
    // The technique keywords added to a parser (first registration stays).
    static void RegisterKeywords(ZP_PARSER& parser);

private:
    void ReadTokens(ZPTechnique& technique);
    void TechniqueError();
    uint32_t ReadValueKeyword(int32_t& token);
    uint32_t ReadColour(uint8_t* colour);
    void ReadRenderState(ZPTechnique& technique, int32_t token);
    void ReadStageState(ZPTechnique& technique, int32_t token);
    void ReadSamplerState(ZPTechnique& technique, int32_t token);

    CDynamicArray<ZPTechnique> m_techniques;
    CDynamicArray<CDynamicArray<int32_t>> m_buckets;
    uint32_t m_mask = 0;
    std::unique_ptr<ZP_PARSER> m_parser;
    CString m_readName;
    int32_t m_line = 0;
};
