/*
 * Turns a shader program record into a flat little-endian byte block and back. The block is a
 * header followed by tagged, length-prefixed sections padded to four bytes. Writing patches
 * lengths in once they are known. Reading first settles the header, because the stage decides
 * which section contents are legal, then gives each section its own bounded view and rejects bad
 * counts, ranges and duplicates with a reason. Accepting a program for a device chains a header
 * peek, the full read and the stage and model checks. The only shared state is an atomic count of
 * reads.
 */
#include "platform/d3d9/d3d9_program_record.h"

#include <atomic>
#include <cstring>

namespace {

// The first letter lands in the lowest byte, so a tag written by U32 appears in the bytes in
// reading order. The casts through uint8_t keep a negative char from spreading its sign into the
// higher bytes.
constexpr uint32_t Tag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kTagGlsl = Tag('G', 'L', 'S', 'L');
constexpr uint32_t kTagRegisters = Tag('R', 'E', 'G', 'S');
constexpr uint32_t kTagSamplers = Tag('S', 'A', 'M', 'P');
constexpr uint32_t kTagInputs = Tag('I', 'N', 'P', 'T');
constexpr uint32_t kTagConstants = Tag('C', 'T', 'A', 'B');

// Both limits are inclusive: the readers refuse only values above them.
constexpr uint8_t kLastDeclUsage = 13;
constexpr uint8_t kLastRegisterSet = 3;

// Little-endian output into a growing buffer.
class Output
{
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    // Stores the float's bit pattern rather than a converted number, so Input::F32 restores the
    // same bits.
    void F32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    // Overwrites four bytes already written; at + 4 must not exceed the current size, as nothing
    // checks it.
    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void Align4()
    {
        while (m_bytes.size() % 4)
            U8(0);
    }
    size_t Size() const { return m_bytes.size(); }
    // Moves the buffer out, so it is the last call made on an Output.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// Bounds-checked little-endian input over one span.
class Input
{
public:
    // Only borrows the bytes, which must outlive the reader.
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool U8(uint8_t& out) { return Take(1, [&](const uint8_t* p) { out = p[0]; }); }
    bool U16(uint16_t& out) { return Take(2, [&](const uint8_t* p) { out = uint16_t(p[0] | p[1] << 8); }); }
    bool U32(uint32_t& out)
    {
        return Take(4, [&](const uint8_t* p) {
            out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        });
    }
    bool F32(float& out)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&out, &bits, 4);
        return true;
    }
    // The one place where the position moves. The comparison subtracts instead of adding, so a
    // huge count cannot wrap around; this works because the position never passes the size. A
    // failed request consumes nothing. A count of 0 succeeds with a non-null pointer, even at the
    // very end, which empty names and zero padding depend on.
    const uint8_t* Span(size_t count)
    {
        if (count > m_size - m_position)
            return nullptr;
        const uint8_t* p = m_data + m_position;
        m_position += count;
        return p;
    }
    size_t Remaining() const { return m_size - m_position; }

private:
    template <typename F>
    bool Take(size_t count, F read)
    {
        // The output variable is written only when all the bytes are there, so a failed read
        // leaves it unchanged.
        const uint8_t* p = Span(count);
        if (!p)
            return false;
        read(p);
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// Writes a placeholder length and reports its position through sizeAt; each call needs a matching
// EndSection with that position.
void BeginSection(Output& out, uint32_t tag, size_t& sizeAt)
{
    out.U32(tag);
    sizeAt = out.Size();
    out.U32(0);
}

void EndSection(Output& out, size_t sizeAt)
{
    // The length covers the payload alone, so it is taken before padding. With the length field at
    // 20 and the buffer grown to 29, it is 29 - 20 - 4 = 5, and the padding then brings the buffer
    // to 32.
    out.PatchU32(sizeAt, uint32_t(out.Size() - sizeAt - 4));
    out.Align4();
}

// Returns false in every case, so a reader can record the reason and leave in one statement.
bool Fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

bool RangeFits(const ProgramRegisterRange& range, unsigned limit)
{
    // The sum is made in unsigned, where two 16-bit values cannot overflow. With a limit of 16,
    // first 12 and count 4 fit, while first 13 and count 4 do not.
    return unsigned(range.first) + range.count <= limit;
}

bool ReadRegisters(Input& in, ProgramRecord& record, std::string& error)
{
    // The order floats, ints, bools is part of the format and must stay the same as in
    // WriteProgramRecord.
    ProgramRegisterRange* ranges[] = {&record.floats, &record.ints, &record.bools};
    for (ProgramRegisterRange* range : ranges)
        if (!in.U16(range->first) || !in.U16(range->count))
            return Fail(error, "register section cut short");
    // The float limit depends on the stage, so the header must have been read into the record
    // before this runs.
    unsigned floatLimit = record.stage == ProgramStage::Vertex ? kVertexFloatRegisters : kPixelFloatRegisters;
    if (!RangeFits(record.floats, floatLimit))
        return Fail(error, "float constants beyond the stage's registers");
    if (!RangeFits(record.ints, kIntRegisters))
        return Fail(error, "integer constants beyond i15");
    if (!RangeFits(record.bools, kBoolRegisters))
        return Fail(error, "boolean constants beyond b15");
    return true;
}

bool ReadSamplers(Input& in, ProgramRecord& record, std::string& error)
{
    uint32_t count = 0;
    if (!in.U32(count))
        return Fail(error, "sampler section cut short");
    // Checked before the loop, so an absurd count fails at once instead of after many entries.
    if (count > kSamplerRegisters)
        return Fail(error, "more than 16 samplers");
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t reg = 0;
        uint8_t kind = 0;
        uint16_t zero = 0;
        if (!in.U8(reg) || !in.U8(kind) || !in.U16(zero))
            return Fail(error, "sampler section cut short");
        // This bound has to come before the shift below, which needs a register number smaller
        // than the width of the mask.
        if (reg >= kSamplerRegisters)
            return Fail(error, "sampler register beyond s15");
        if (kind > uint8_t(SamplerKind::Volume))
            return Fail(error, "unknown sampler kind");
        if (seen & (1u << reg))
            return Fail(error, "a sampler register named twice");
        seen |= 1u << reg;
        record.samplers.push_back(ProgramSampler{reg, SamplerKind(kind)});
    }
    return true;
}

bool ReadInputs(Input& in, ProgramRecord& record, std::string& error)
{
    // Needs the stage from the header as well. The section is an error in a pixel program even
    // when it would hold no entries.
    if (record.stage != ProgramStage::Vertex)
        return Fail(error, "vertex inputs in a pixel program");
    uint32_t count = 0;
    if (!in.U32(count))
        return Fail(error, "input section cut short");
    if (count > kVertexInputLocations)
        return Fail(error, "more than 16 vertex inputs");
    uint32_t locations = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        ProgramInput input;
        uint8_t zero = 0;
        if (!in.U8(input.usage) || !in.U8(input.usageIndex) || !in.U8(input.location) || !in.U8(zero))
            return Fail(error, "input section cut short");
        if (input.usage > kLastDeclUsage || input.usageIndex >= 16)
            return Fail(error, "unknown input usage");
        if (input.location >= kVertexInputLocations)
            return Fail(error, "input location beyond 15");
        // One bit per location catches duplicates; the range test above keeps the shift within the
        // mask.
        if (locations & (1u << input.location))
            return Fail(error, "an input location named twice");
        locations |= 1u << input.location;
        // Usage and index together must be unique, so usage 5 may appear with index 0 and again
        // with index 1. The plain search stays short because the count was bounded above.
        for (const ProgramInput& other : record.inputs)
            if (other.usage == input.usage && other.usageIndex == input.usageIndex)
                return Fail(error, "an input usage named twice");
        record.inputs.push_back(input);
    }
    return true;
}

bool ReadConstants(Input& in, ProgramRecord& record, std::string& error)
{
    uint32_t count = 0;
    if (!in.U32(count))
        return Fail(error, "constant table cut short");
    // Each entry takes at least 23 bytes (a one-letter name, no defaults): a count beyond that is a lie.
    if (count > in.Remaining() / 23)
        return Fail(error, "constant table counts more entries than it holds");
    for (uint32_t i = 0; i < count; ++i)
    {
        ProgramConstant constant;
        uint16_t nameLength = 0;
        if (!in.U16(nameLength))
            return Fail(error, "constant table cut short");
        const uint8_t* name = in.Span(nameLength);
        if (!name)
            return Fail(error, "constant name cut short");
        // An embedded NUL would make the name look shorter to code that treats it as a C string.
        if (nameLength == 0 || std::memchr(name, 0, nameLength))
            return Fail(error, "constant name empty or with a NUL byte");
        constant.name.assign(reinterpret_cast<const char*>(name), nameLength);
        uint8_t zero8 = 0;
        uint16_t zero16 = 0;
        uint32_t defaults = 0;
        if (!in.U8(constant.registerSet) || !in.U8(constant.parameterClass) || !in.U8(constant.parameterType) ||
            !in.U8(zero8) || !in.U16(constant.registerIndex) || !in.U16(constant.registerCount) ||
            !in.U16(constant.rows) || !in.U16(constant.columns) || !in.U16(constant.elements) ||
            !in.U16(zero16) || !in.U32(defaults))
            return Fail(error, "constant table cut short");
        if (constant.registerSet > kLastRegisterSet)
            return Fail(error, "unknown register set in the constant table");
        // Must precede the resize: it keeps a false count from asking for a huge allocation, and
        // it guarantees that the unchecked float reads below succeed. With 10 bytes left, at most
        // 2 defaults pass.
        if (defaults > in.Remaining() / 4)
            return Fail(error, "constant defaults cut short");
        constant.defaults.resize(defaults);
        for (float& value : constant.defaults)
            in.F32(value);
        record.constants.push_back(std::move(constant));
    }
    return true;
}

} // namespace

// Writes the fields as they are, without the checks the reader makes; a record that breaks those
// rules is refused only when it is read back.
std::vector<uint8_t> WriteProgramRecord(const ProgramRecord& record)
{
    Output out;
    out.U32(kProgramRecordMagic);
    out.U16(kProgramRecordVersion);
    out.U8(uint8_t(record.stage));
    out.U8(record.shaderModel);
    out.U32(0); // size, patched below
    // Has to agree with the conditions around the optional sections below: a vertex program with
    // constants has 5 sections, a pixel program without them 3. A wrong count makes the reader
    // fail.
    uint32_t sections = 3 + (record.stage == ProgramStage::Vertex ? 1 : 0) + (record.constants.empty() ? 0 : 1);
    out.U32(sections);

    size_t at = 0;
    BeginSection(out, kTagGlsl, at);
    out.Bytes(record.glsl.data(), record.glsl.size());
    EndSection(out, at);

    BeginSection(out, kTagRegisters, at);
    for (const ProgramRegisterRange* range : {&record.floats, &record.ints, &record.bools})
    {
        out.U16(range->first);
        out.U16(range->count);
    }
    EndSection(out, at);

    BeginSection(out, kTagSamplers, at);
    out.U32(uint32_t(record.samplers.size()));
    for (const ProgramSampler& sampler : record.samplers)
    {
        out.U8(sampler.registerIndex);
        out.U8(uint8_t(sampler.kind));
        out.U16(0);
    }
    EndSection(out, at);

    // Written for a vertex program even when it has no inputs, and never for a pixel program,
    // whose reader would refuse it.
    if (record.stage == ProgramStage::Vertex)
    {
        BeginSection(out, kTagInputs, at);
        out.U32(uint32_t(record.inputs.size()));
        for (const ProgramInput& input : record.inputs)
        {
            out.U8(input.usage);
            out.U8(input.usageIndex);
            out.U8(input.location);
            out.U8(0);
        }
        EndSection(out, at);
    }

    // An empty table is left out altogether; on reading, the constants then stay as the fresh
    // record had them.
    if (!record.constants.empty())
    {
        BeginSection(out, kTagConstants, at);
        out.U32(uint32_t(record.constants.size()));
        for (const ProgramConstant& constant : record.constants)
        {
            out.U16(uint16_t(constant.name.size()));
            out.Bytes(constant.name.data(), constant.name.size());
            out.U8(constant.registerSet);
            out.U8(constant.parameterClass);
            out.U8(constant.parameterType);
            out.U8(0);
            out.U16(constant.registerIndex);
            out.U16(constant.registerCount);
            out.U16(constant.rows);
            out.U16(constant.columns);
            out.U16(constant.elements);
            out.U16(0);
            out.U32(uint32_t(constant.defaults.size()));
            for (float value : constant.defaults)
                out.F32(value);
        }
        EndSection(out, at);
    }
    // Offset 8 follows the magic (4 bytes), version (2), stage (1) and model (1). Patched last, so
    // the total includes the padding of the final section.
    out.PatchU32(8, uint32_t(out.Size()));
    return out.Take();
}

// Finds a record's length from its header alone, for callers that hold a pointer without a size.
// The pointer must be null or lead to at least a whole header of readable bytes. 0 means that this
// is no record of the expected magic, version and size range.
uint32_t ProgramRecordSize(const void* header)
{
    if (!header)
        return 0;
    Input in(static_cast<const uint8_t*>(header), kProgramRecordHeaderSize);
    uint32_t magic = 0;
    uint16_t version = 0;
    uint8_t stage = 0;
    uint8_t model = 0;
    uint32_t size = 0;
    in.U32(magic);
    in.U16(version);
    // Stage and model are read only to reach the size behind them; their values are judged in
    // ReadProgramRecord.
    in.U8(stage);
    in.U8(model);
    in.U32(size);
    if (magic != kProgramRecordMagic || version != kProgramRecordVersion || size < kProgramRecordHeaderSize ||
        size > kProgramRecordMaxSize)
        return 0;
    return size;
}

namespace {

// Atomic, so reads on several threads are all counted without a lock.
std::atomic<uint64_t> s_programRecordReads{0};

} // namespace

uint64_t ProgramRecordReads()
{
    return s_programRecordReads.load();
}

bool ReadProgramRecord(const void* data, size_t size, ProgramRecord& record, std::string& error)
{
    // Counted before any check, so failed reads are included.
    ++s_programRecordReads;
    // Starts from an empty record, because the section readers append to its lists. After a
    // failure it may hold the parts read so far, so its contents count only when the result is
    // true.
    record = ProgramRecord();
    if (!data || size < kProgramRecordHeaderSize)
        return Fail(error, "shorter than a program header");
    Input in(static_cast<const uint8_t*>(data), size);
    uint32_t magic = 0;
    uint16_t version = 0;
    uint8_t stage = 0;
    uint32_t total = 0;
    uint32_t sections = 0;
    in.U32(magic);
    in.U16(version);
    in.U8(stage);
    in.U8(record.shaderModel);
    in.U32(total);
    in.U32(sections);
    if (magic != kProgramRecordMagic)
        return Fail(error, "not a compiled program (bad magic)");
    if (version != kProgramRecordVersion)
        return Fail(error, "compiled program of version " + std::to_string(version) + ", not " +
                               std::to_string(kProgramRecordVersion));
    if (stage > uint8_t(ProgramStage::Pixel))
        return Fail(error, "unknown program stage " + std::to_string(stage));
    // Set before the section loop because the register and input readers consult it. The range
    // check above makes the cast a valid stage.
    record.stage = ProgramStage(stage);
    if (record.shaderModel != 0x20)
        return Fail(error, "only shader model 2.0 programs are supported");
    // The stated size must equal the bytes given exactly; a longer buffer is refused just like a
    // shorter one.
    if (total != size || total > kProgramRecordMaxSize)
        return Fail(error, "record size " + std::to_string(total) + " does not match its " + std::to_string(size) +
                               " bytes");

    uint32_t seen = 0;
    // A false section count cannot run for long: each round consumes at least the 8 bytes of tag
    // and length or fails.
    for (uint32_t i = 0; i < sections; ++i)
    {
        uint32_t tag = 0;
        uint32_t length = 0;
        if (!in.U32(tag) || !in.U32(length))
            return Fail(error, "section header cut short");
        const uint8_t* payload = in.Span(length);
        if (!payload)
            return Fail(error, "section runs past the end of the record");
        // The outer modulo turns 4 into 0 for lengths already aligned: length 5 gives 3 bytes of
        // padding, length 8 gives none.
        size_t padding = (4 - length % 4) % 4;
        if (!in.Span(padding))
            return Fail(error, "section padding runs past the end of the record");
        uint32_t bit = 0;
        // The section's reader sees its payload only, so a bad count inside cannot run into the
        // next section.
        Input section(payload, length);
        bool ok = true;
        switch (tag)
        {
        case kTagGlsl:
            bit = 1;
            if (length == 0 || std::memchr(payload, 0, length))
                return Fail(error, "program text empty or with a NUL byte");
            record.glsl.assign(reinterpret_cast<const char*>(payload), length);
            break;
        case kTagRegisters:
            bit = 2;
            ok = ReadRegisters(section, record, error);
            break;
        case kTagSamplers:
            bit = 4;
            ok = ReadSamplers(section, record, error);
            break;
        case kTagInputs:
            bit = 8;
            ok = ReadInputs(section, record, error);
            break;
        case kTagConstants:
            bit = 16;
            ok = ReadConstants(section, record, error);
            break;
        default:
            // Payload and padding are already consumed, so moving on skips the section cleanly. It
            // also passes over the duplicate check, so unknown sections may repeat.
            continue; // a later section kind: not ours to read
        }
        if (!ok)
            return false;
        // Tested after the section has been parsed, so a faulty second copy reports its own error
        // rather than the repetition.
        if (seen & bit)
            return Fail(error, "a section appears twice");
        seen |= bit;
        // Program text is exempt because it is copied straight from the payload and never moves
        // the section reader.
        if (section.Remaining() != 0 && tag != kTagGlsl)
            return Fail(error, "section holds bytes after its entries");
    }
    if (in.Remaining() != 0)
        return Fail(error, "bytes after the last section");
    if (!(seen & 1))
        return Fail(error, "no program text");
    return true;
}

// Returns the record's size in bytes, or 0 with the reason in error. The size comes from the
// record's own header, so function must lead to that many readable bytes.
uint32_t AcceptProgramRecord(const void* function, ProgramStage stage, uint32_t supportedVersion,
                             ProgramRecord& record, std::string& error)
{
    const uint32_t size = ProgramRecordSize(function);
    if (size == 0)
    {
        error = "not a compiled program of this layer";
        return 0;
    }
    if (!ReadProgramRecord(function, size, record, error))
        return 0;
    // Compared after the full read, so a damaged record is reported as damaged and not as the
    // wrong stage.
    if (record.stage != stage)
    {
        error = "the record holds a program of the other stage";
        return 0;
    }
    // Spreads the packed model into the major and minor bytes of a Direct3D version: 0x20 becomes
    // 0x0200. The mask drops the upper half of supportedVersion, which marks vertex or pixel, so
    // 0xFFFE0200 also compares as 0x0200.
    const uint32_t model = (uint32_t(record.shaderModel >> 4) << 8) | uint32_t(record.shaderModel & 0xF);
    if (model > (supportedVersion & 0xFFFF))
    {
        error = "the device does not run this shader model";
        return 0;
    }
    return size;
}
