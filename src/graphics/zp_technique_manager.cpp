/*
 * Turns ".tch" technique texts into lists of render, texture-stage and sampler states, finds them
 * by name and writes them back as text. One keyword table feeds the parser's vocabulary, the
 * numeric values and the names the writer prints. LoadAll goes through LoadTechniqueFile to
 * LoadTechniqueText, which makes or empties a record and lets ReadTokens pass each state line to
 * one of three readers. The readers share one parser, the name being read and a line count used
 * for error messages. Keyword registration and the hash buckets must be in place before the first
 * load, so the constructor sets up both.
 */
#include "graphics/zp_technique_manager.h"

#include "files/zp_modifications.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Keywords. Each id is registered with its words in this order; the first
// word's token name is the one the writer prints for the id.

struct TechniqueKeyword
{
    // Token id the parser returns for either word. The table runs from 51 to 324 with gaps at 154,
    // 233, 252, 298 and 312, and the readers pick their job by id range, so an id can't be moved
    // freely.
    int32_t id;
    const char* first;
    const char* second;  // null: one word only
    // Number stored in the technique for this keyword: a state number when the word stands left of
    // "=", a setting when it stands right of it.
    uint32_t value;
};

// RS(51, "zenable", 7) gives {51, "d3drs_zenable", "zenable", 7}, so a file may use the long or
// the short spelling.
#define RS(id, word, value) {id, "d3drs_" word, word, value}
// The LONG forms leave the short word out. This keeps a short word from belonging to two ids:
// "zero" is blend factor 164, so stencil operation 195 answers only to "d3dstencilop_zero".
#define RS_LONG(id, word, value) {id, "d3drs_" word, nullptr, value}
#define KW(id, prefix, word, value) {id, prefix word, word, value}
#define KW_LONG(id, prefix, word, value) {id, prefix word, nullptr, value}

// A new entry needs an id inside 51 to 324, because the lookup arrays are sized from kLastKeyword
// and indexed by id without a check when they are filled.
constexpr TechniqueKeyword kKeywords[] = {
    // Render states.
    RS(51, "zenable", 7), RS(52, "fillmode", 8), RS(53, "shademode", 9), RS(54, "zwriteenable", 14),
    RS(55, "alphatestenable", 15), RS(56, "lastpixel", 16), RS(57, "srcblend", 19), RS(58, "destblend", 20),
    RS(59, "cullmode", 22), RS(60, "zfunc", 23), RS(61, "alpharef", 24), RS(62, "alphafunc", 25),
    RS(63, "ditherenable", 26), RS(64, "alphablendenable", 27), RS(65, "fogenable", 28),
    RS(66, "specularenable", 29), RS(67, "fogcolor", 34), RS(68, "fogtablemode", 35), RS(69, "fogstart", 36),
    RS(70, "fogend", 37), RS(71, "fogdensity", 38), RS(72, "rangefogenable", 48), RS(73, "stencilenable", 52),
    RS(74, "stencilfail", 53), RS(75, "stencilzfail", 54), RS(76, "stencilpass", 55), RS(77, "stencilfunc", 56),
    RS(78, "stencilref", 57), RS(79, "stencilmask", 58), RS(80, "stencilwritemask", 59),
    RS(81, "texturefactor", 60), RS(82, "wrap0", 128), RS(83, "wrap1", 129), RS(84, "wrap2", 130),
    RS(85, "wrap3", 131), RS(86, "wrap4", 132), RS(87, "wrap5", 133), RS(88, "wrap6", 134), RS(89, "wrap7", 135),
    RS(90, "clipping", 136), RS(91, "lighting", 137), RS(92, "ambient", 139), RS(93, "fogvertexmode", 140),
    RS(94, "colorvertex", 141), RS(95, "localviewer", 142), RS(96, "normalizenormals", 143),
    RS(97, "diffusematerialsource", 145), RS(98, "specularmaterialsource", 146),
    RS(99, "ambientmaterialsource", 147), RS(100, "emissivematerialsource", 148), RS(101, "vertexblend", 151),
    RS(102, "clipplaneenable", 152), RS(103, "pointsize", 154), RS(104, "pointsize_min", 155),
    RS(105, "pointspriteenable", 156), RS(106, "pointscaleenable", 157), RS(107, "pointscale_a", 158),
    RS(108, "pointscale_b", 159), RS(109, "pointscale_c", 160), RS(110, "multisampleantialias", 161),
    RS(111, "multisamplemask", 162), RS(112, "patchedgestyle", 163), RS(113, "debugmonitortoken", 165),
    RS(114, "pointsize_max", 166), RS_LONG(115, "indexedvertexblendenable", 167), RS(116, "colorwriteenable", 168),
    RS(117, "tweenfactor", 170), RS(118, "blendop", 171), RS(119, "positiondegree", 172),
    RS(120, "normaldegree", 173), RS(121, "scissortestenable", 174), RS(122, "slopescaledepthbias", 175),
    RS(123, "antialiasedlineenable", 176), RS(124, "mintessellationlevel", 178),
    RS(125, "maxtessellationlevel", 179), RS(126, "adaptivetess_x", 180), RS(127, "adaptivetess_y", 181),
    RS(128, "adaptivetess_z", 182), RS(129, "adaptivetess_w", 183), RS_LONG(130, "enableadaptivetessellation", 184),
    RS(131, "twosidedstencilmode", 185), RS(132, "ccw_stencilfail", 186), RS(133, "ccw_stencilzfail", 187),
    RS(134, "ccw_stencilpass", 188), RS(135, "ccw_stencilfunc", 189), RS(136, "colorwriteenable1", 190),
    RS(137, "colorwriteenable2", 191), RS(138, "colorwriteenable3", 192), RS(139, "blendfactor", 193),
    RS(140, "srgbwriteenable", 194), RS(141, "depthbias", 195), RS(142, "wrap8", 198), RS(143, "wrap9", 199),
    RS(144, "wrap10", 200), RS(145, "wrap11", 201), RS(146, "wrap12", 202), RS(147, "wrap13", 203),
    RS(148, "wrap14", 204), RS(149, "wrap15", 205), RS(150, "separatealphablendenable", 206),
    RS(151, "srcblendalpha", 207), RS(152, "destblendalpha", 208), RS(153, "blendopalpha", 209),
    // Booleans and z-buffer values; "enable" is 0 and "disnable" 1.
    {155, "false", "D3DZB_FALSE", 0}, {156, "true", "D3DZB_TRUE", 1}, {157, "D3DZB_USEW", nullptr, 2},
    // Fill and shade modes.
    KW(158, "d3dfill_", "point", 1), KW(159, "d3dfill_", "wireframe", 2), KW(160, "d3dfill_", "solid", 3),
    KW(161, "D3DSHADE_", "FLAT", 1), KW(162, "D3DSHADE_", "GOURAUD", 2), KW(163, "D3DSHADE_", "PHONG", 3),
    // Blend factors.
    KW(164, "D3DBLEND_", "ZERO", 1), KW(165, "D3DBLEND_", "ONE", 2), KW(166, "D3DBLEND_", "SRCCOLOR", 3),
    KW(167, "D3DBLEND_", "INVSRCCOLOR", 4), KW(168, "D3DBLEND_", "SRCALPHA", 5),
    KW(169, "D3DBLEND_", "INVSRCALPHA", 6), KW(170, "D3DBLEND_", "DESTALPHA", 7),
    KW(171, "D3DBLEND_", "INVDESTALPHA", 8), KW(172, "D3DBLEND_", "DESTCOLOR", 9),
    KW(173, "D3DBLEND_", "INVDESTCOLOR", 10), KW(174, "D3DBLEND_", "SRCALPHASAT", 11),
    KW(175, "D3DBLEND_", "BOTHSRCALPHA", 12), KW(176, "D3DBLEND_", "BOTHINVSRCALPHA", 13),
    KW_LONG(177, "D3DBLEND_", "BLENDFACTOR", 14), KW(178, "D3DBLEND_", "INVBLENDFACTOR", 15),
    // Cull modes and comparisons.
    KW(179, "d3dcull_", "none", 1), KW(180, "d3dcull_", "cw", 2), KW(181, "d3dcull_", "ccw", 3),
    KW(182, "d3dcmp_", "never", 1), KW(183, "d3dcmp_", "less", 2), KW(184, "d3dcmp_", "equal", 3),
    KW(185, "d3dcmp_", "lessequal", 4), KW(186, "d3dcmp_", "greater", 5), KW(187, "d3dcmp_", "notequal", 6),
    KW(188, "d3dcmp_", "greaterequal", 7), KW(189, "d3dcmp_", "always", 8),
    // Fog modes and stencil operations.
    KW_LONG(190, "d3dfog_", "none", 0), KW(191, "d3dfog_", "exp", 1), KW(192, "d3dfog_", "exp2", 2),
    KW(193, "d3dfog_", "linear", 3), KW(194, "d3dstencilop_", "keep", 1), KW_LONG(195, "d3dstencilop_", "zero", 2),
    KW(196, "d3dstencilop_", "replace", 3), KW(197, "d3dstencilop_", "incrsat", 4),
    KW(198, "d3dstencilop_", "decrsat", 5), KW(199, "d3dstencilop_", "invert", 6),
    KW(200, "d3dstencilop_", "incr", 7), KW(201, "d3dstencilop_", "decr", 8),
    // Wrap flags, material sources, vertex blend, clip planes, patch edges.
    KW(202, "d3d", "wrap_u", 1), KW(203, "d3d", "wrap_v", 2), KW(204, "d3d", "wrap_w", 4),
    KW(205, "d3dmcs_", "material", 0), KW(206, "d3dmcs_", "color1", 1), KW(207, "d3dmcs_", "color2", 2),
    KW_LONG(208, "D3DVBF_", "DISABLE", 0), KW(209, "d3dvbf_", "1weights", 1), KW(210, "d3dvbf_", "2weights", 2),
    KW(211, "d3dvbf_", "3weights", 3), KW(212, "d3dvbf_", "tweening", 255), KW(213, "d3dvbf_", "0weights", 256),
    KW(214, "d3d", "clipplane0", 1), KW(215, "d3d", "clipplane1", 2), KW(216, "d3d", "clipplane2", 4),
    KW(217, "d3d", "clipplane3", 8), KW(218, "d3d", "clipplane4", 16), KW(219, "d3d", "clipplane5", 32),
    KW(220, "d3dpatchedge_", "discrete", 0), KW(221, "d3dpatchedge_", "continuous", 1),
    {222, "enable", nullptr, 0}, {223, "disnable", nullptr, 1},
    // Degrees and blend operations.
    KW(224, "d3d", "degree_linear", 1), KW(225, "d3d", "degree_quadratic", 2), KW(226, "d3d", "degree_cubic", 3),
    KW(227, "d3d", "degree_quintic", 5), KW(228, "d3d", "blendop_add", 1), KW(229, "d3d", "blendop_subtract", 2),
    KW(230, "d3d", "blendop_revsubtract", 3), KW(231, "d3d", "blendop_min", 4), KW(232, "d3d", "blendop_max", 5),
    // Texture-stage states.
    KW(234, "d3dtss_", "colorop", 1), KW(235, "d3dtss_", "colorarg1", 2), KW(236, "d3dtss_", "colorarg2", 3),
    KW(237, "d3dtss_", "alphaop", 4), KW(238, "d3dtss_", "alphaarg1", 5), KW(239, "d3dtss_", "alphaarg2", 6),
    KW(240, "d3dtss_", "bumpenvmat00", 7), KW(241, "d3dtss_", "bumpenvmat01", 8),
    KW(242, "d3dtss_", "bumpenvmat10", 9), KW(243, "d3dtss_", "bumpenvmat11", 10),
    KW(244, "d3dtss_", "texcoordindex", 11), KW(245, "d3dtss_", "bumpenvlscale", 22),
    KW(246, "d3dtss_", "bumpenvloffset", 23), KW(247, "d3dtss_", "texturetransformflags", 24),
    KW(248, "d3dtss_", "colorarg0", 26), KW(249, "d3dtss_", "alphaarg0", 27), KW(250, "d3dtss_", "resultarg", 28),
    KW(251, "d3dtss_", "constant", 32),
    // Texture operations.
    KW(253, "d3dtop_", "disable", 1), KW(254, "d3dtop_", "selectarg1", 2), KW(255, "d3dtop_", "selectarg2", 3),
    KW(256, "d3dtop_", "modulate", 4), KW(257, "d3dtop_", "modulate2x", 5), KW(258, "d3dtop_", "modulate4x", 6),
    KW(259, "d3dtop_", "add", 7), KW(260, "d3dtop_", "addsigned", 8), KW(261, "d3dtop_", "addsigned2x", 9),
    KW(262, "d3dtop_", "subtract", 10), KW(263, "d3dtop_", "addsmooth", 11),
    KW(264, "d3dtop_", "blenddiffusealpha", 12), KW(265, "d3dtop_", "blendtexturealpha", 13),
    KW(266, "d3dtop_", "blendfactoralpha", 14), KW(267, "d3dtop_", "blendtexturealphapm", 15),
    KW(268, "d3dtop_", "blendcurrentalpha", 16), KW(269, "d3dtop_", "premodulate", 17),
    KW(270, "d3dtop_", "modulatealpha_addcolor", 18), KW(271, "d3dtop_", "modulatecolor_addalpha", 19),
    KW(272, "d3dtop_", "modulateinvalpha_addcolor", 20), KW(273, "d3dtop_", "modulateinvcolor_addalpha", 21),
    KW(274, "d3dtop_", "bumpenvmap", 22), KW(275, "d3dtop_", "bumpenvmapluminance", 23),
    KW(276, "d3dtop_", "dotproduct3", 24), KW(277, "d3dtop_", "multiplyadd", 25), KW(278, "d3dtop_", "lerp", 26),
    // Argument sources.
    KW_LONG(279, "d3dta_", "constant", 6), KW(280, "d3dta_", "current", 1), KW(281, "d3dta_", "diffuse", 0),
    KW(282, "d3dta_", "selectmask", 15), KW(283, "d3dta_", "specular", 4), KW(284, "d3dta_", "temp", 5),
    KW(285, "d3dta_", "texture", 2), KW(286, "d3dta_", "tfactor", 3),
    // Texture-coordinate generation and transform flags.
    KW(287, "d3dtss_tci_", "passthru", 0), KW(288, "d3dtss_tci_", "cameraspacenormal", 0x10000),
    KW(289, "d3dtss_tci_", "cameraspaceposition", 0x20000),
    KW(290, "d3dtss_tci_", "cameraspacereflectionvector", 0x30000), KW(291, "d3dtss_tci_", "spheremap", 0x40000),
    KW_LONG(292, "d3dttff_", "disable", 0), KW(293, "d3dttff_", "count1", 1), KW(294, "d3dttff_", "count2", 2),
    KW(295, "d3dttff_", "count3", 3), KW(296, "d3dttff_", "count4", 4), KW(297, "d3dttff_", "projected", 256),
    // Sampler states.
    KW(299, "d3dsamp_", "addressu", 1), KW(300, "d3dsamp_", "addressv", 2), KW(301, "d3dsamp_", "addressw", 3),
    KW(302, "d3dsamp_", "bordercolor", 4), KW(303, "d3dsamp_", "magfilter", 5), KW(304, "d3dsamp_", "minfilter", 6),
    KW(305, "d3dsamp_", "mipfilter", 7), KW(306, "d3dsamp_", "mipmaplodbias", 8),
    KW(307, "d3dsamp_", "maxmiplevel", 9), KW(308, "d3dsamp_", "maxanisotropy", 10),
    KW(309, "d3dsamp_", "srgbtexture", 11), KW(310, "d3dsamp_", "elementindex", 12),
    KW(311, "d3dsamp_", "dmapoffset", 13),
    // Addressing and filters; the short filter words "none", "point" and
    // "linear" are already the cull, fill and fog values.
    KW(313, "d3dt", "address_wrap", 1), KW(314, "d3dt", "address_mirror", 2), KW(315, "d3dt", "address_clamp", 3),
    KW(316, "d3dt", "address_border", 4), KW(317, "d3dt", "address_mirroronce", 5),
    KW_LONG(318, "d3dtexf_", "none", 0), KW_LONG(319, "d3dtexf_", "point", 1), KW_LONG(320, "d3dtexf_", "linear", 2),
    KW(321, "d3dtexf_", "anisotropic", 3), KW(322, "d3dtexf_", "pyramidalquad", 6),
    KW(323, "d3dtexf_", "gaussianquad", 7),
    {324, "blend", nullptr, 0},
};

#undef RS
#undef RS_LONG
#undef KW
#undef KW_LONG

constexpr int32_t kFirstKeyword = 51;
constexpr int32_t kLastKeyword = 324;
// "blend" sets a flag of the technique rather than a device state, so KeywordValue refuses it
// although the table gives it a number.
constexpr int32_t kBlendKeyword = 324;
// The state number of "alphablendenable" (id 64), compared with the stored state rather than with
// the token id.
constexpr uint32_t kAlphaBlendEnable = 27;
// Every channel: what the colorwriteenable lines apply, whatever their numbers.
constexpr uint32_t kAllChannels = 15;

// The words and token names as the parser keeps them (static texts).
struct KeywordWord
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// Lookup form of the keyword table, built once. The word and name pointers are handed to the
// parser, so the object must stay where it is and `names` must not change after construction.
struct KeywordTexts
{
    std::vector<std::string> names;  // upper-case token names, fixed once made
    std::vector<KeywordWord> words;  // in registration order
    const char* firstName[kLastKeyword + 1] = {};
    // Tells a gap in the ids from a keyword whose value really is 0, such as "false".
    bool hasValue[kLastKeyword + 1] = {};
    uint32_t value[kLastKeyword + 1] = {};

    // Works in two passes: the first makes every upper-case name, the second takes pointers to
    // them. Taking pointers while `names` was still being filled would rely on the vector never
    // moving its strings.
    KeywordTexts()
    {
        constexpr size_t count = sizeof kKeywords / sizeof kKeywords[0];
        names.reserve(2 * count);
        for (const TechniqueKeyword& k : kKeywords)
        {
            for (const char* word : {k.first, k.second})
            {
                // Both passes must skip the same missing words, since `next` pairs names with
                // words purely by position.
                if (!word)
                    continue;
                std::string upper(word);
                for (char& c : upper)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                // This token name alone gets a leading tab, which therefore appears in written
                // files before the state. The word registered with the parser has no tab, as it
                // comes from the table and not from this copy.
                if (upper == "D3DRS_ALPHAFUNC")
                    upper.insert(upper.begin(), '\t');
                names.push_back(upper);
            }
        }
        size_t next = 0;
        for (const TechniqueKeyword& k : kKeywords)
        {
            for (const char* word : {k.first, k.second})
            {
                if (!word)
                    continue;
                const char* name = names[next++].c_str();
                words.push_back({k.id, word, name});
                // The first word wins, so id 51 is printed as "D3DRS_ZENABLE" and not as
                // "ZENABLE".
                if (!firstName[k.id])
                    firstName[k.id] = name;
            }
            hasValue[k.id] = true;
            value[k.id] = k.value;
        }
    }
};

const KeywordTexts& Texts()
{
    // Built at the first call, which makes it usable from other static initialisers, and kept
    // until the process ends so that the pointers in it stay valid.
    static const KeywordTexts s_texts;
    return s_texts;
}

// Allowed value keywords for one state, both ends included. The limits are token ids, not the
// numbers those keywords stand for.
struct ValueRange
{
    int32_t state;
    int32_t low;
    int32_t high;
};

// Fill mode (52) accepts ids 158 to 160, and the mip filter (305) stops at 320 while the other two
// filters go on to 323. A state without a row here accepts any keyword.
constexpr ValueRange kRanges[] = {
    {52, 158, 160},  {53, 161, 163},  {57, 164, 178},  {58, 164, 178},  {59, 179, 181},  {60, 182, 189},
    {68, 190, 193},  {74, 194, 201},  {76, 194, 201},  {247, 292, 297}, {248, 279, 286}, {235, 279, 286},
    {236, 279, 286}, {249, 279, 286}, {238, 279, 286}, {239, 279, 286}, {250, 279, 286}, {251, 279, 286},
    {299, 313, 317}, {300, 313, 317}, {301, 313, 317}, {303, 318, 323}, {304, 318, 323}, {305, 318, 320},
};

// How the text after "=" is read, and so which marker or token id is stored beside the value for
// the writer.
enum class Form
{
    Keyword,
    Integer,
    Real,
    Colour,
    ColourMask,  // the colour form; applies every channel
    TexCoordIndex,
    BorderColour,
};

// Expects a render-state id, 51 to 153. An id not listed here is read as a keyword, so a new
// numeric state must be added to a case or its number will be reported as an error.
Form RenderForm(int32_t id)
{
    switch (id)
    {
    case 61: case 78: case 115:
        return Form::Integer;
    case 69: case 70: case 71: case 103: case 104: case 107: case 108: case 109: case 114: case 117: case 122:
    case 124: case 125: case 126: case 127: case 128: case 129: case 141:
        return Form::Real;
    case 67: case 79: case 80: case 81: case 92: case 111: case 139:
        return Form::Colour;
    case 116: case 136: case 137: case 138:
        return Form::ColourMask;
    default:
        return Form::Keyword;
    }
}

// Only the bump-mapping numbers are reals. The texture coordinate index has its own form because
// it may be written as a number or as a generation keyword.
Form StageForm(int32_t id)
{
    switch (id)
    {
    case 240: case 241: case 242: case 243: case 245: case 246:
        return Form::Real;
    case 244:
        return Form::TexCoordIndex;
    default:
        return Form::Keyword;
    }
}

Form SamplerForm(int32_t id)
{
    switch (id)
    {
    case 306: case 307: case 308: case 310: case 311:
        return Form::Integer;
    case 309:
        return Form::Real;
    case 302:
        return Form::BorderColour;
    default:
        return Form::Keyword;
    }
}

// Direct3D 9 takes float states as the raw bits in a 32-bit word, so 1.0 is stored as 0x3F800000
// and not as 1. memcpy copies the bits without breaking the aliasing rules.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The reverse of FloatBits, used when a stored real is printed.
float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t s_memo[TECHNIQUE_MEMO_SIZE];
// Fills the memo during static initialisation. Without it the array would start as zeros, and 0 is
// an ordinary value for a state.
struct MemoReset
{
    MemoReset() { ResetTechniqueRenderStateMemo(); }
} s_memoReset;

const char kFolder[] = "system\\Technique\\";

} // namespace

// Gives out the array itself, not a copy: what a caller writes is seen by later callers until the
// next reset. It holds TECHNIQUE_MEMO_SIZE words.
uint32_t* TechniqueRenderStateMemo()
{
    return s_memo;
}

// 0xFFFFFFFF marks a word as holding no remembered value. LoadAll ends with this reset after
// reading the techniques.
void ResetTechniqueRenderStateMemo()
{
    for (uint32_t& word : s_memo)
        word = 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------
// Keywords

void ZP_TECHNIQUE_MANAGER::RegisterKeywords(ZP_PARSER& parser)
{
    for (const KeywordWord& w : Texts().words)
        parser.AddKeyword(w.id, w.word, w.tokenName);
}

// Leaves `value` untouched when it returns false, so callers must set a default first. The range
// test comes before the array access because token ids below 51 and above 324 do reach this point.
bool ZP_TECHNIQUE_MANAGER::KeywordValue(int32_t id, uint32_t& value)
{
    if (id < kFirstKeyword || id > kLastKeyword || !Texts().hasValue[id] || id == kBlendKeyword)
        return false;
    value = Texts().value[id];
    return true;
}

// The row of the state decides alone. For cull mode (59), "cw" with id 180 passes, while "less"
// with id 183 fails because the row ends at 181.
bool ZP_TECHNIQUE_MANAGER::ValueInRange(int32_t stateToken, int32_t valueToken)
{
    for (const ValueRange& range : kRanges)
        if (range.state == stateToken)
            return valueToken >= range.low && valueToken <= range.high;
    return true;
}

const char* ZP_TECHNIQUE_MANAGER::GetTokenName(int32_t id) const
{
    // Ids below 45 belong to the parser's own tokens. The leading "::" selects the free function;
    // without it the method would call itself.
    if (id < 45)
    {
        const char* name = ::GetTokenName(id);
        return name ? name : "Unknown token";
    }
    // The ids 45 to 50 and the gaps in the table have a null name here and fall through to
    // "Unknown token", so the result is never null.
    if (id <= kLastKeyword && Texts().firstName[id])
        return Texts().firstName[id];
    return "Unknown token";
}

// ---------------------------------------------------------------------------
// The manager

ZP_TECHNIQUE_MANAGER::ZP_TECHNIQUE_MANAGER() : m_parser(std::make_unique<ZP_PARSER>())
{
    // Must come before any load: AddToHash picks a bucket through m_mask and needs the buckets to
    // exist.
    SetHashSize(64);
    // The parser is the manager's alone and never forgets a word: registered
    // once here rather than for each of the many files.
    RegisterKeywords(*m_parser);
}

// Defined here, where zp_parser.h is included, because deleting the parser through unique_ptr
// needs its complete type.
ZP_TECHNIQUE_MANAGER::~ZP_TECHNIQUE_MANAGER() = default;

// Returns false when no technique file is found, and then leaves the render-state memo alone. A
// file that can't be read or has errors doesn't change the result.
bool ZP_TECHNIQUE_MANAGER::LoadAll()
{
    if (!m_techniques.IsGrowable())
        m_techniques.Reserve(512);
    CDynamicArray<CString> files;
    GetModifications().FindFiles(kFolder, "tch", files, false);
    for (const CString& file : files)
    {
        const char* text = file.GetText();
        // Cuts the path down to the bare name, accepting both kinds of slash:
        // "system\Technique\water.tch" becomes "water". Only the last dot ends the name, so
        // "water.low.tch" gives "water.low".
        const char* slash = std::strrchr(text, '\\');
        const char* start = slash ? slash + 1 : text;
        if (const char* other = std::strrchr(start, '/'))
            start = other + 1;
        const char* dot = std::strrchr(start, '.');
        CString name(start, dot ? dot : start + std::strlen(start));
        // Index -1 asks for a new record instead of refilling an existing one.
        LoadTechniqueFile(-1, name.GetText());
    }
    if (files.IsEmpty())
        return false;
    for (ZPTechnique& technique : m_techniques)
        technique.NameHash = ElfHashNoCase(technique.Name.GetText());
    ResetTechniqueRenderStateMemo();
    return true;
}

// Rebuilds the path from the bare name, so `name` must carry neither folder nor extension. Returns
// the index of the record that was made or refilled.
int32_t ZP_TECHNIQUE_MANAGER::LoadTechniqueFile(int32_t index, const char* name)
{
    std::string path = std::string(kFolder) + (name ? name : "") + ".tch";
    std::string text;
    ZP_SHADER_LIBRARY::ReadShaderFile(path.c_str(), text);
    // An unreadable file still makes (or empties) the technique.
    uint32_t length = text.empty() ? 0 : uint32_t(text.size() - 1);
    // The length leaves out the last byte delivered by ReadShaderFile: a text of 101 bytes is
    // parsed as 100. The test for an empty text matters because 0 - 1 would wrap to a huge length.
    return LoadTechniqueText(index, name, text.c_str(), length);
}

// An index with a record refills that record in place; otherwise a new one is added and its index
// returned, which may differ from the one passed in. A null name counts as "".
int32_t ZP_TECHNIQUE_MANAGER::LoadTechniqueText(int32_t index, const char* name, const char* text, uint32_t length)
{
    const char* safeName = name ? name : "";
    m_readName = CString(safeName);
    ZPTechnique* technique = GetRecord(index);
    if (!technique)
    {
        if (!m_techniques.IsGrowable())
            m_techniques.Reserve(512);
        // Taken before AddNew, so the count is exactly the position the new record gets.
        index = GetCount();
        technique = &m_techniques.AddNew();
        technique->Name = CString(safeName);
        // Find and FindRecord compare this hash before the name, so a record with a wrong hash
        // could not be found.
        technique->NameHash = ElfHashNoCase(safeName);
        technique->Index = index;
        technique->RenderStates.reserve(20);
        technique->StageStates.reserve(10);
        technique->SamplerStates.reserve(10);
    }
    else
    {
        // A refill keeps the record's name, hash and index and drops its states, even when the new
        // text is empty. Blended has to be cleared too, since an "alphablendenable" line can only
        // switch it on.
        technique->Blended = false;
        technique->RenderStates.clear();
        technique->StageStates.clear();
        technique->SamplerStates.clear();
    }
    if (length > 0)
    {
        // The parser reads up to a NUL at text[length]: a closed copy.
        std::string closed(text, length);
        // Used as the source name given to the parser; no file is opened here.
        std::string path = std::string(kFolder) + safeName + ".tch";
        m_parser->SetText(closed.c_str(), int32_t(closed.size()), CString(path.c_str()));
        m_parser->SetLineMode(false);
        m_parser->SetLineNumber(0);
        m_line = 0;
        ReadTokens(*technique);
        // Takes the text away from the parser before `closed` is destroyed at the end of this
        // block, because the parser outlives it.
        m_parser->SetText(nullptr, 0);
    }
    // Comes after the record exists, since later lookups in the bucket read its name. On a refill
    // under the same name the entry is already there and the call changes nothing.
    AddToHash(safeName, index);
    return index;
}

// The line is the number of line feeds ReadTokens has met so far, so the first line of a text is
// reported as 0. Reading goes on after the message.
void ZP_TECHNIQUE_MANAGER::TechniqueError()
{
    LogError("technique error, \"%s\", line %d", m_readName.GetText(), m_line);
}

// Hands back the token even when it has no value, so the caller can still check and store it. A
// word that isn't a value keyword is logged and yields 0xFFFFFFFF.
uint32_t ZP_TECHNIQUE_MANAGER::ReadValueKeyword(int32_t& token)
{
    token = m_parser->GetToken();
    uint32_t value = 0;
    if (KeywordValue(token, value))
        return value;
    TechniqueError();
    return 0xFFFFFFFFu;
}

// "argb ( a , r , g , b )": one token for "argb", one for "(", then each
// number and the token after it.
uint32_t ZP_TECHNIQUE_MANAGER::ReadColour(uint8_t* colour)
{
    // The two tokens are skipped without being checked; the numbers are found by position alone.
    m_parser->GetToken();
    m_parser->GetToken();
    int32_t part[4];
    for (int32_t& p : part)
    {
        p = m_parser->GetInt();
        m_parser->GetToken();
    }
    const int32_t a = part[0], r = part[1], g = part[2], b = part[3];
    // The bytes are kept as r, g, b, a while the text has alpha first. "argb (255,16,32,64)"
    // stores {16, 32, 64, 255} and returns 0xFF102040.
    if (colour)
    {
        colour[0] = uint8_t(r);
        colour[1] = uint8_t(g);
        colour[2] = uint8_t(b);
        colour[3] = uint8_t(a);
    }
    // The masks keep a number outside 0 to 255 from spilling into its neighbour: a red of 256
    // becomes 0 instead of changing alpha. Alpha needs no mask, as the shift drops its upper bits.
    return uint32_t(a) << 24 | (uint32_t(r) & 255u) << 16 | (uint32_t(g) & 255u) << 8 | (uint32_t(b) & 255u);
}

// Reads the rest of "state = value" after the state's token and appends it. Repeated states are
// kept as separate entries in file order.
void ZP_TECHNIQUE_MANAGER::ReadRenderState(ZPTechnique& technique, int32_t token)
{
    ZPTechniqueState state;
    KeywordValue(token, state.State);
    state.StateToken = token;
    // Skips the "=".
    m_parser->GetToken();
    const Form form = RenderForm(token);
    switch (form)
    {
    case Form::Integer:
        state.Value = uint32_t(m_parser->GetInt());
        state.ValueToken = TECHNIQUE_VALUE_INTEGER;
        break;
    case Form::Real:
        state.Value = FloatBits(m_parser->GetFloat());
        state.ValueToken = TECHNIQUE_VALUE_REAL;
        break;
    case Form::Colour:
    case Form::ColourMask:
        state.Value = ReadColour(state.Colour);
        // The numbers are still read, to get past them, and stay in Colour so that the writer can
        // print them as they were; only the applied value is replaced.
        if (form == Form::ColourMask)
            state.Value = kAllChannels;
        state.ValueToken = TECHNIQUE_VALUE_COLOUR;
        break;
    default:
        state.Value = ReadValueKeyword(state.ValueToken);
        // The flag is only ever raised here. A later "alphablendenable = false" leaves it set,
        // while a later "blend 0" line clears it.
        if (state.State == kAlphaBlendEnable && state.Value == 1)
            technique.Blended = true;
        // A keyword of the wrong group is logged, but the state is still appended with that
        // keyword's value.
        if (!ValueInRange(token, state.ValueToken))
            TechniqueError();
        break;
    }
    technique.RenderStates.push_back(state);
}

// Reads the rest of a line such as "colorop [0] = modulate": the token "[", the stage number, "]"
// and "=", then the value. The brackets are skipped by position and not checked.
void ZP_TECHNIQUE_MANAGER::ReadStageState(ZPTechnique& technique, int32_t token)
{
    ZPTechniqueStageState state;
    KeywordValue(token, state.Type);
    state.TypeToken = token;
    m_parser->GetToken();
    state.Stage = uint32_t(m_parser->GetInt());
    m_parser->GetToken();
    m_parser->GetToken();
    switch (StageForm(token))
    {
    case Form::Real:
        state.Value = FloatBits(m_parser->GetFloat());
        state.ValueToken = TECHNIQUE_VALUE_REAL;
        break;
    case Form::TexCoordIndex:
    {
        // Looks one token ahead and puts it back, so the right reader sees the value from its
        // start. "cameraspacenormal" is id 288 and gives 0x10000; a plain 1 has an id below 51 and
        // is read as an integer.
        int32_t next = m_parser->GetToken();
        m_parser->UngetToken();
        if (next >= kFirstKeyword)
            state.Value = ReadValueKeyword(state.ValueToken);
        else
        {
            state.Value = uint32_t(m_parser->GetInt());
            state.ValueToken = TECHNIQUE_VALUE_INTEGER;
        }
        break;
    }
    default:
        state.Value = ReadValueKeyword(state.ValueToken);
        if (!ValueInRange(token, state.ValueToken))
            TechniqueError();
        break;
    }
    technique.StageStates.push_back(state);
}

// Same line layout as a stage state, and the same record type, but appended to the sampler list
// with the sampler number in Stage.
void ZP_TECHNIQUE_MANAGER::ReadSamplerState(ZPTechnique& technique, int32_t token)
{
    ZPTechniqueStageState state;
    KeywordValue(token, state.Type);
    state.TypeToken = token;
    m_parser->GetToken();
    state.Stage = uint32_t(m_parser->GetInt());
    m_parser->GetToken();
    const Form form = SamplerForm(token);
    if (form == Form::BorderColour)
    {
        // Skips the "=". This record keeps no separate colour bytes, so null is passed and the
        // writer later takes the four parts out of Value.
        m_parser->GetToken();
        state.Value = ReadColour(nullptr);
        state.ValueToken = TECHNIQUE_VALUE_COLOUR;
        technique.SamplerStates.push_back(state);
        return;
    }
    m_parser->GetToken();
    switch (form)
    {
    case Form::Integer:
        state.Value = uint32_t(m_parser->GetInt());
        state.ValueToken = TECHNIQUE_VALUE_INTEGER;
        break;
    case Form::Real:
        state.Value = FloatBits(m_parser->GetFloat());
        state.ValueToken = TECHNIQUE_VALUE_REAL;
        break;
    default:
        state.Value = ReadValueKeyword(state.ValueToken);
        if (!ValueInRange(token, state.ValueToken))
            TechniqueError();
        break;
    }
    technique.SamplerStates.push_back(state);
}

// Runs until the parser reports the end. A token that begins no state and isn't "blend" is passed
// over without a message, and reading resumes at the next one.
void ZP_TECHNIQUE_MANAGER::ReadTokens(ZPTechnique& technique)
{
    for (;;)
    {
        const int32_t token = m_parser->GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            return;
        if (token == LINEFEED)
        {
            // The parser and the manager keep the same count, each for its own messages.
            m_parser->SetLineNumber(++m_line);
            continue;
        }
        // The three ranges cover just the ids that name a state. A value keyword met here, for
        // example one left over after a malformed line, falls between them and is ignored.
        if (token >= 51 && token <= 153)
            ReadRenderState(technique, token);
        else if (token >= 234 && token <= 251)
            ReadStageState(technique, token);
        else if (token >= 299 && token <= 311)
            ReadSamplerState(technique, token);
        else if (token == kBlendKeyword)
            technique.Blended = m_parser->GetInt() != 0;
    }
}

// ---------------------------------------------------------------------------
// Names

void ZP_TECHNIQUE_MANAGER::SetHashSize(uint32_t count)
{
    // The bucket is chosen with hash & m_mask, which reaches every bucket only for a power of two:
    // 64 gives the mask 63. Other counts, and 0, are ignored and leave the table as it was.
    if (count == 0 || (count & (count - 1)) != 0)
        return;
    CDynamicArray<CDynamicArray<int32_t>> old = std::move(m_buckets);
    m_buckets = CDynamicArray<CDynamicArray<int32_t>>();
    for (uint32_t i = 0; i < count; ++i)
        m_buckets.AddNew();
    // Must be set before the entries are added again, because AddToHash uses the new mask to
    // choose their buckets.
    m_mask = count - 1;
    for (const CDynamicArray<int32_t>& bucket : old)
        for (int32_t index : bucket)
            AddToHash(Get(index).Name.GetText(), index);
}

// The first record to register a name keeps it. A name that differs only in case counts as the
// same; it returns false and leaves the existing entry in place.
bool ZP_TECHNIQUE_MANAGER::AddToHash(const char* name, int32_t index)
{
    const char* safeName = name ? name : "";
    const uint32_t hash = ElfHashNoCase(safeName);
    CDynamicArray<int32_t>& bucket = m_buckets[hash & m_mask];
    for (int32_t existing : bucket)
        if (Get(existing).Name.EqualNoCase(safeName))
            return false;
    if (!bucket.IsGrowable())
        bucket.Reserve(4);
    bucket.Add(index);
    return true;
}

// Looks in one bucket only, ignoring case, and returns -1 for a null or unknown name. Comparing
// the full hash first spares most name comparisons, since different hashes can share a bucket.
int32_t ZP_TECHNIQUE_MANAGER::Find(const char* name) const
{
    if (!name)
        return -1;
    const uint32_t hash = ElfHashNoCase(name);
    for (int32_t index : m_buckets[hash & m_mask])
    {
        const ZPTechnique& technique = Get(index);
        if (technique.NameHash == hash && technique.Name.EqualNoCase(name))
            return index;
    }
    return -1;
}

// Searches the records themselves in index order and doesn't use the buckets, so it also works
// from the stored NameHash alone. Returns a pointer into the manager's array, not a copy.
ZPTechnique* ZP_TECHNIQUE_MANAGER::FindRecord(const char* name)
{
    if (!name)
        return nullptr;
    const uint32_t hash = ElfHashNoCase(name);
    for (ZPTechnique& technique : m_techniques)
        if (technique.NameHash == hash && technique.Name.EqualNoCase(name))
            return &technique;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The writer

namespace {

// A token of 0 or more is a keyword and is printed by name, ignoring `value`. The other markers
// choose the number format, with integer as the remaining case. `argb` is read only for colours.
void AppendValue(std::string& out, const ZP_TECHNIQUE_MANAGER& manager, int32_t token, uint32_t value,
                 const uint8_t* argb)
{
    char text[64];
    if (token >= 0)
        out += manager.GetTokenName(token);
    else if (token == TECHNIQUE_VALUE_REAL)
    {
        // "%f" prints six decimals, so smaller fractions are lost when a file is written and read
        // again. Even the largest float needs fewer than 50 characters, so the buffer holds it.
        std::snprintf(text, sizeof text, "%f", double(BitsFloat(value)));
        out += text;
    }
    else if (token == TECHNIQUE_VALUE_COLOUR)
    {
        std::snprintf(text, sizeof text, "argb (%d,%d,%d,%d)", argb[0], argb[1], argb[2], argb[3]);
        out += text;
    }
    else
    {
        // Printed as signed, so a value read as -1 is written as -1 and not as 4294967295.
        std::snprintf(text, sizeof text, "%d", int32_t(value));
        out += text;
    }
}

} // namespace

// Writes lines in the layout the readers skip through by position, so a change to the "=" or the
// brackets here must be matched there.
std::string ZP_TECHNIQUE_MANAGER::WriteTechniqueText(const ZPTechnique& technique) const
{
    std::string out = "// technique generate by editor\n"
                      "// -----------------------------------------------------------------------\n";
    for (const ZPTechniqueState& state : technique.RenderStates)
    {
        out += GetTokenName(state.StateToken);
        out += "\t=\t";
        // Turns the stored r, g, b, a order back into the alpha-first order of the text.
        const uint8_t argb[4] = {state.Colour[3], state.Colour[0], state.Colour[1], state.Colour[2]};
        AppendValue(out, *this, state.ValueToken, state.Value, argb);
        out += "\n";
    }
    out += "\n";
    char stage[32];
    // Both lists hold the same record type and share one line layout; stage states come first.
    for (const auto* list : {&technique.StageStates, &technique.SamplerStates})
        for (const ZPTechniqueStageState& state : *list)
        {
            out += GetTokenName(state.TypeToken);
            std::snprintf(stage, sizeof stage, "\t[%u]\t\t\t=\t", state.Stage);
            out += stage;
            // Splits the packed value from the top byte down: 0xFF102040 gives 255, 16, 32, 64.
            const uint8_t argb[4] = {uint8_t(state.Value >> 24), uint8_t(state.Value >> 16),
                                     uint8_t(state.Value >> 8), uint8_t(state.Value)};
            AppendValue(out, *this, state.ValueToken, state.Value, argb);
            out += "\n";
        }
    return out;
}

// A null name is refused before the path is built, as appending a null pointer to a std::string is
// undefined. The result is that of replacing the file.
bool ZP_TECHNIQUE_MANAGER::WriteTechniqueFile(const ZPTechnique& technique, const char* name) const
{
    if (!name)
        return false;
    std::string path = ResolvePath(std::string("System\\Technique\\") + name + ".tch");
    return ReplaceFileContents(path.c_str(), WriteTechniqueText(technique));
}
