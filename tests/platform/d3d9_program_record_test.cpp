/*
 * Exercises the binary program record by writing valid records, damaging either the record before
 * writing or the bytes afterwards, and reading the result back. Nearly all cases start from one
 * fully populated vertex record, so a refusal can be traced to the single thing that was changed.
 * The byte offsets used for the damage follow from the layout that the header test pins down: a
 * 16-byte header, then sections made of a four-byte tag, a length and a payload. Changing that
 * layout means changing those offsets too.
 */
#include "platform/d3d9/d3d9_program_record.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives a valid record with every list filled, which the refusal tests then spoil in one place. It
// must stay acceptable to the reader, or those tests would pass for the wrong reason.
ProgramRecord FullVertexRecord()
{
    ProgramRecord record;
    record.stage = ProgramStage::Vertex;
    record.glsl = "layout(location = 0) in vec4 a_position;\nuniform vec4 vs_c[8];\n"
                  "void main() { gl_Position = a_position * vs_c[2]; }\n";
    // Ranges are a first register and a count, so {2, 6} covers c2 to c7. That includes vs_c[2] in
    // the text and registers 2 to 5 of the mWorld constant.
    record.floats = {2, 6};
    record.ints = {0, 1};
    record.bools = {3, 2};
    record.samplers = {{0, SamplerKind::Texture2D}, {5, SamplerKind::Cube}};
    // Each entry is usage, usage index and location. No location and no usage pair repeats here,
    // because the duplicate cases create their clash by editing one entry.
    record.inputs = {{0, 0, 0}, {5, 1, 3}, {10, 0, 2}};
    ProgramConstant world;
    world.name = "mWorld";
    world.registerSet = 2;
    world.parameterClass = 3;
    world.parameterType = 3;
    world.registerIndex = 2;
    world.registerCount = 4;
    world.rows = 4;
    world.columns = 4;
    world.elements = 1;
    world.defaults = {1.0f, 0.0f, 0.5f, -2.0f};
    record.constants.push_back(world);
    return record;
}

// Returns an empty string when the record is accepted. A refusal that gave no message becomes "(no
// reason)", so it can't be mistaken for success.
std::string ReadError(const std::vector<uint8_t>& bytes)
{
    ProgramRecord record;
    std::string error;
    if (ReadProgramRecord(bytes.data(), bytes.size(), record, error))
        return "";
    return error.empty() ? "(no reason)" : error;
}

// Overwrites four existing bytes, lowest first, whatever the host's byte order: 0x7fffffff is
// stored as ff ff ff 7f. There is no bounds check, so at + 3 must lie inside the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

} // namespace

TEST(ProgramRecordFormat, WrittenRecordReadsBackFieldForField)
{
    ProgramRecord written = FullVertexRecord();
    std::vector<uint8_t> bytes = WriteProgramRecord(written);
    // The size kept in the header must equal the bytes actually produced, since ProgramRecordSize
    // gets only a pointer and no length.
    ASSERT_EQ(ProgramRecordSize(bytes.data()), bytes.size());
    EXPECT_EQ(bytes.size() % 4, 0u);

    ProgramRecord read;
    std::string error;
    ASSERT_TRUE(ReadProgramRecord(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.stage, ProgramStage::Vertex);
    // The fixture never sets shaderModel, so this also pins the value a record gets when nobody
    // chooses one.
    EXPECT_EQ(read.shaderModel, 0x20);
    EXPECT_EQ(read.glsl, written.glsl);
    EXPECT_EQ(read.floats.first, 2);
    EXPECT_EQ(read.floats.count, 6);
    EXPECT_EQ(read.bools.first, 3);
    ASSERT_EQ(read.samplers.size(), 2u);
    EXPECT_EQ(read.samplers[1].registerIndex, 5);
    EXPECT_EQ(read.samplers[1].kind, SamplerKind::Cube);
    ASSERT_EQ(read.inputs.size(), 3u);
    EXPECT_EQ(read.inputs[1].usage, 5);
    EXPECT_EQ(read.inputs[1].usageIndex, 1);
    EXPECT_EQ(read.inputs[1].location, 3);
    ASSERT_EQ(read.constants.size(), 1u);
    EXPECT_EQ(read.constants[0].name, "mWorld");
    EXPECT_EQ(read.constants[0].registerCount, 4);
    EXPECT_EQ(read.constants[0].defaults, written.constants[0].defaults);
}

TEST(ProgramRecordFormat, HeaderIsLittleEndianWithMagicVersionStageAndSize)
{
    ProgramRecord record;
    record.stage = ProgramStage::Pixel;
    record.glsl = "void main() {}";
    std::vector<uint8_t> bytes = WriteProgramRecord(record);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(bytes.data(), "ZPSP", 4), 0);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 1) << "pixel stage";
    EXPECT_EQ(bytes[7], 0x20);
    // The size is put together byte by byte, so the check holds on a host of either byte order.
    EXPECT_EQ(uint32_t(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24), bytes.size());
    EXPECT_EQ(std::memcmp(bytes.data() + 16, "GLSL", 4), 0) << "the text is the first section";
}

TEST(ProgramRecordFormat, UnknownSectionsAreSkipped)
{
    std::vector<uint8_t> bytes = WriteProgramRecord(FullVertexRecord());
    // A section of a later kind, 5 bytes plus padding, appended.
    const uint8_t extra[] = {'N', 'E', 'X', 'T', 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0};
    bytes.insert(bytes.end(), extra, extra + sizeof extra);
    // Size and section count must both be raised, or the appended section would contradict the
    // header. The extra section takes 16 bytes: 4 of tag, 4 of length, 5 of payload and 3 of
    // padding that the length leaves out.
    PutU32(bytes, 8, uint32_t(bytes.size()));
    PutU32(bytes, 12, bytes[12] + 1u);
    EXPECT_EQ(ReadError(bytes), "");
}

TEST(ProgramRecordFormat, ConstantsWithOneLetterNamesAndNoDefaultsReadBack)
{
    // The smallest entries the writer makes: the entry-count bound must still let them through.
    ProgramRecord written = FullVertexRecord();
    written.constants.clear();
    for (const char* name : {"a", "b", "c"})
    {
        ProgramConstant constant;
        constant.name = name;
        written.constants.push_back(constant);
    }
    std::vector<uint8_t> bytes = WriteProgramRecord(written);
    ProgramRecord read;
    std::string error;
    ASSERT_TRUE(ReadProgramRecord(bytes.data(), bytes.size(), read, error)) << error;
    ASSERT_EQ(read.constants.size(), 3u);
    EXPECT_EQ(read.constants[2].name, "c");
}

TEST(ProgramRecordFormat, BrokenRecordsAreRefusedWithAReason)
{
    const std::vector<uint8_t> good = WriteProgramRecord(FullVertexRecord());
    struct Case
    {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        const char* reason;
    };
    // Offsets into the written bytes: 4 is the version, 6 the stage, 7 the shader model, 8 the
    // total size, 12 the section count, 20 the first section's length and 24 the first character
    // of its text.
    const Case cases[] = {
        {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "magic"},
        {"later version", [](std::vector<uint8_t>& b) { b[4] = 2; }, "version 2"},
        {"unknown stage", [](std::vector<uint8_t>& b) { b[6] = 7; }, "stage"},
        {"shader model 3", [](std::vector<uint8_t>& b) { b[7] = 0x30; }, "2.0"},
        {"size says more", [](std::vector<uint8_t>& b) { PutU32(b, 8, uint32_t(b.size() + 4)); }, "size"},
        {"cut in the last section",
         [](std::vector<uint8_t>& b) {
             // The size field is lowered along with the data, so the header still agrees with the
             // buffer and the refusal has to come from the section's own length.
             b.resize(b.size() - 4);
             PutU32(b, 8, uint32_t(b.size()));
         },
         "past the end"},
        {"a section longer than the record",
         [](std::vector<uint8_t>& b) { PutU32(b, 20, 0x7fffffffu); }, "past the end"},
        {"more sections counted than there are", [](std::vector<uint8_t>& b) { PutU32(b, 12, 9); }, "cut short"},
        {"NUL inside the text", [](std::vector<uint8_t>& b) { b[24] = 0; }, "NUL"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        std::string error = ReadError(bytes);
        EXPECT_NE(error, "") << c.what;
        // Looks for a fragment of the message, so rewording an error in the reader can fail this
        // test even though the record is still refused.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(ProgramRecordFormat, FieldsBeyondTheRegisterFilesAreRefused)
{
    struct Case
    {
        const char* what;
        void (*spoil)(ProgramRecord&);
    };
    // The ranges overrun by one register: {250, 7} ends at c256 and {15, 2} at i16. The pixel case
    // drops the vertex inputs so that only its float range is in question. The duplicates clash
    // with fixture entries, such as sampler 5 or the usage pair 5 and 1.
    const Case cases[] = {
        {"vertex c256", [](ProgramRecord& r) { r.floats = {250, 7}; }},
        {"pixel c32", [](ProgramRecord& r) { r.stage = ProgramStage::Pixel; r.inputs.clear(); r.floats = {0, 33}; }},
        {"i16", [](ProgramRecord& r) { r.ints = {15, 2}; }},
        {"b16", [](ProgramRecord& r) { r.bools = {16, 1}; }},
        {"s16", [](ProgramRecord& r) { r.samplers.push_back({16, SamplerKind::Texture2D}); }},
        {"sampler named twice", [](ProgramRecord& r) { r.samplers.push_back({5, SamplerKind::Texture2D}); }},
        {"unknown sampler kind", [](ProgramRecord& r) { r.samplers[0].kind = SamplerKind(3); }},
        {"input location 16", [](ProgramRecord& r) { r.inputs[0].location = 16; }},
        {"input location twice", [](ProgramRecord& r) { r.inputs[1].location = 0; }},
        {"input usage twice", [](ProgramRecord& r) { r.inputs[2].usage = 5; r.inputs[2].usageIndex = 1; }},
        {"unknown usage", [](ProgramRecord& r) { r.inputs[0].usage = 14; }},
        {"unknown register set", [](ProgramRecord& r) { r.constants[0].registerSet = 4; }},
        {"empty constant name", [](ProgramRecord& r) { r.constants[0].name.clear(); }},
        {"empty text", [](ProgramRecord& r) { r.glsl.clear(); }},
    };
    for (const Case& c : cases)
    {
        ProgramRecord record = FullVertexRecord();
        c.spoil(record);
        EXPECT_NE(ReadError(WriteProgramRecord(record)), "") << c.what;
    }
}

TEST(ProgramRecordFormat, SizeFromHeaderOnlyForARecordHeader)
{
    std::vector<uint8_t> bytes = WriteProgramRecord(FullVertexRecord());
    EXPECT_EQ(ProgramRecordSize(bytes.data()), bytes.size());
    EXPECT_EQ(ProgramRecordSize(nullptr), 0u);
    std::vector<uint8_t> spoiled = bytes;
    spoiled[1] = 'Q';
    EXPECT_EQ(ProgramRecordSize(spoiled.data()), 0u);
    // Restores the good magic first, so that the size field is the only thing wrong in the next
    // two checks.
    spoiled = bytes;
    PutU32(spoiled, 8, kProgramRecordMaxSize + 1);
    EXPECT_EQ(ProgramRecordSize(spoiled.data()), 0u) << "a size no program has";
    PutU32(spoiled, 8, 15);
    EXPECT_EQ(ProgramRecordSize(spoiled.data()), 0u) << "smaller than its own header";
}

TEST(ProgramRecordFormat, TheFuzzTargetsSeedsAreValidRecords)
{
    for (const char* name : {"vertex.bin", "pixel.bin"})
    {
        std::string bytes = ReadWholeFile(SourceDir() + "/tests/fuzz/seeds/fuzz_shader_record/" + name);
        // Stops on an empty read, because ProgramRecordSize below would otherwise look for a
        // header in a buffer that has none.
        ASSERT_FALSE(bytes.empty()) << name;
        ProgramRecord record;
        std::string error;
        EXPECT_TRUE(ReadProgramRecord(bytes.data(), bytes.size(), record, error)) << name << ": " << error;
        EXPECT_EQ(ProgramRecordSize(bytes.data()), bytes.size()) << name;
    }
}
