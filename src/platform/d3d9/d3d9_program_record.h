#pragma once
// The layer's byte code: the compiled form of a vertex or pixel program as
// D3DX writes it and CreateVertexShader / CreatePixelShader take it, a
// versioned little-endian record holding GLSL 330 text and what a back end
// must know to feed it. The front reads and checks it; no GL is needed here.
//
// Layout (every number little endian):
//   header, 16 bytes: u32 magic "ZPSP"; u16 format version (1); u8 stage
//   (0 vertex, 1 pixel); u8 shader model (0x20 = 2.0); u32 size of the whole
//   record, header included; u32 section count.
//   sections, each: u32 tag, u32 payload size, payload, zero bytes up to a
//   multiple of 4. A reader skips tags it does not know; a known tag twice is
//   an error.
//   "GLSL" (required): the program text without a #version line.
//   "REGS": the register ranges the program reads: float, integer and boolean
//     constants, each u16 first, u16 count.
//   "SAMP": u32 count, then per sampler u8 register, u8 kind (0 2D, 1 cube,
//     2 volume), u16 zero.
//   "INPT" (vertex programs): u32 count, then per input u8 usage (a
//     D3DDECLUSAGE number), u8 usage index, u8 attribute location, u8 zero.
//   "CTAB": the constant table: u32 count, then per constant u16 name length,
//     the name, u8 register set (0 bool, 1 int4, 2 float4, 3 sampler), u8
//     class, u8 type, u8 zero, u16 register index, u16 register count, u16
//     rows, u16 columns, u16 elements, u16 zero, u32 default count, then that
//     many f32 defaults.
//
// The GLSL names its registers as the back end binds them: float constants
// `uniform vec4 vs_c[N]` / `ps_c[N]`, integer ones `ivec4 vs_i[N]` /
// `ps_i[N]`, boolean ones `bool vs_b[N]` / `ps_b[N]`, samplers `ps_s<n>`
// (`sampler2D`, `samplerCube` or `sampler3D`), vertex inputs by
// `layout(location = L)`, the colour output by `layout(location = 0)`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ProgramStage : uint8_t
{
    Vertex = 0,
    Pixel = 1,
};

enum class SamplerKind : uint8_t
{
    Texture2D = 0,
    Cube = 1,
    Volume = 2,
};

struct ProgramRegisterRange
{
    uint16_t first = 0;
    uint16_t count = 0;
};

struct ProgramSampler
{
    uint8_t registerIndex = 0;
    SamplerKind kind = SamplerKind::Texture2D;
};

struct ProgramInput
{
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
    uint8_t location = 0;
};

struct ProgramConstant
{
    std::string name;
    uint8_t registerSet = 2;
    uint8_t parameterClass = 0;
    uint8_t parameterType = 0;
    uint16_t registerIndex = 0;
    uint16_t registerCount = 0;
    uint16_t rows = 0;
    uint16_t columns = 0;
    uint16_t elements = 0;
    std::vector<float> defaults;
};

struct ProgramRecord
{
    ProgramStage stage = ProgramStage::Vertex;
    uint8_t shaderModel = 0x20;
    std::string glsl;
    ProgramRegisterRange floats;
    ProgramRegisterRange ints;
    ProgramRegisterRange bools;
    std::vector<ProgramSampler> samplers;
    std::vector<ProgramInput> inputs;
    std::vector<ProgramConstant> constants;
};

constexpr uint32_t kProgramRecordMagic = 0x5053505Au; // "ZPSP"
constexpr uint16_t kProgramRecordVersion = 1;
constexpr size_t kProgramRecordHeaderSize = 16;
// No program comes near this; a size beyond it is a broken record.
constexpr uint32_t kProgramRecordMaxSize = 4u << 20;

// Register files of each stage.
constexpr unsigned kVertexFloatRegisters = 256;
constexpr unsigned kPixelFloatRegisters = 32;
constexpr unsigned kIntRegisters = 16;
constexpr unsigned kBoolRegisters = 16;
constexpr unsigned kSamplerRegisters = 16;
constexpr unsigned kVertexInputLocations = 16;

// The record's bytes. The record is valid for ReadProgramRecord when the
// fields are in range; the writer does not check them.
std::vector<uint8_t> WriteProgramRecord(const ProgramRecord& record);

// The record's size from its header, 0 when the first 16 bytes are not a
// record header. CreateVertexShader gets a pointer without a size: this tells
// how many bytes belong to the record.
uint32_t ProgramRecordSize(const void* header);

// Reads and checks a whole record. False, with the reason in error, for
// anything that is not a valid record of this version.
bool ReadProgramRecord(const void* data, size_t size, ProgramRecord& record, std::string& error);

// How many records ReadProgramRecord was asked to read in this process:
// tests see by it that a program's bytes are read once on their way through
// the front into a back end.
uint64_t ProgramRecordReads();

// A record handed to CreateVertexShader / CreatePixelShader, read whole and
// checked: of the stage, and of a shader model the device's version word
// (D3DVS_VERSION / D3DPS_VERSION of its caps) allows. The record's size in
// bytes, or 0 with the reason in error.
uint32_t AcceptProgramRecord(const void* function, ProgramStage stage, uint32_t supportedVersion,
                             ProgramRecord& record, std::string& error);
