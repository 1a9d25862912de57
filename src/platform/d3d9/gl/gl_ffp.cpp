/*
 * Turns fixed-function state, packed into keys, into GLSL vertex and pixel programs and caches
 * them by key. On a miss the cache generates the source together with a record of its inputs or
 * samplers; the GL shader is compiled later, when a stage is first asked for an object of a given
 * variant. A key decides which statements are generated, while matrices, lights, colours and fog
 * parameters are read from uniforms, so changing those needs no new program. The two sides meet in
 * the v_ variables: the generated vertex side writes the full set, and the pixel side reads those
 * its key marks as available.
 */
#include "platform/d3d9/gl/gl_ffp.h"

#include "platform/d3d9/gl/gl_objects.h"
#include "platform/d3d9/gl/gl_program.h"

namespace {

// Attribute locations of the generated vertex side.
constexpr int kLocPosition = 0;
constexpr int kLocBlendWeight = 1;
constexpr int kLocBlendIndices = 2;
constexpr int kLocNormal = 3;
constexpr int kLocPointSize = 4;
constexpr int kLocColor0 = 5;
constexpr int kLocColor1 = 6;
// Eight sets take locations 7 to 14, within the 16 attributes that GL guarantees.
constexpr int kLocTexcoord0 = 7;

// Both sides include this same text, since a block shared by two stages of a linked program must
// be declared alike. Under std140 the order and sizes here fix the buffer layout: two matrices and
// eight texture matrices put zp_viewport at byte 640, so a change here must be matched by whatever
// fills the buffer. The 56 light vectors are eight lights of seven.
const char kFixedBlock[] = R"(layout(std140) uniform ZpFixed
{
    mat4 zp_view;
    mat4 zp_projection;
    mat4 zp_texture[8];
    vec4 zp_viewport;
    vec4 zp_depth_range;
    vec4 zp_material[5];
    vec4 zp_ambient;
    vec4 zp_lights[56];
    vec4 zp_fog;
    vec4 zp_fog_color;
    vec4 zp_texture_factor;
    vec4 zp_stage_constants[8];
    vec4 zp_point;
    vec4 zp_point_scale;
};
)";

std::string N(unsigned value)
{
    return std::to_string(value);
}

// Writes the declaration and the record entry together, so that the recorded inputs match the
// source. Each input is a vec4; GL fills components missing from the vertex data with 0, 0 and 1
// for y, z and w.
void AddInput(ProgramRecord& record, std::string& glsl, uint8_t usage, uint8_t index, int location, const char* name)
{
    record.inputs.push_back(ProgramInput{usage, index, uint8_t(location)});
    glsl += "layout(location = " + N(unsigned(location)) + ") in vec4 " + name + ";\n";
}

// A texture coordinate set as Direct3D 9 feeds it to a texture matrix: the
// component after the given ones is 1, the rest 0.
std::string PaddedTexcoord(unsigned index, unsigned size)
{
    std::string a = "a_TEXCOORD" + N(index);
    switch (size)
    {
    case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    // For example, (0.25, 0.5) becomes (0.25, 0.5, 1, 0), so the third component lets a matrix
    // translate a two-component coordinate.
    case 2: return "vec4(" + a + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + a + ".xyz, 1.0)";
    case 4: return a;
    // A set of size 0 has no declared attribute, so a constant has to stand in for its name.
    default: return "vec4(0.0, 0.0, 0.0, 1.0)";
    }
}

// A vertex colour source names the attribute directly, so the key must also have the matching
// diffuse or specular flag set, or the name is undeclared.
std::string MaterialSource(uint8_t source, unsigned materialIndex)
{
    if (source == D3DMCS_COLOR1)
        return "a_COLOR0";
    if (source == D3DMCS_COLOR2)
        return "a_COLOR1";
    return "zp_material[" + N(materialIndex) + "]";
}

// Emits one light as a block of its own, so its local names can repeat from light to light. It
// adds to ambientSum, diffuseSum and specularSum and reads normal and toEye, which VertexSource
// must have declared before. Light i starts at vector i * 7: diffuse, specular, ambient, position
// with range in w, direction with falloff in w, attenuation factors, cone cosines. Light 2 thus
// finds its direction at zp_lights[14 + 4].
void LightTerm(const FfpVertexKey& key, unsigned i, std::string& s)
{
    std::string base = "zp_lights[" + N(i * 7) + " + ";
    auto at = [&](unsigned k) { return base + N(k) + "]"; };
    s += "    {\n        vec3 L;\n        float att = 1.0;\n";
    if (key.lights[i] == D3DLIGHT_DIRECTIONAL)
        s += "        L = -normalize(" + at(4) + ".xyz);\n";
    else
    {
        // Beyond the range the light gives nothing. Within it, factors (1, 0, 0.25) at distance 2
        // give 1 / (1 + 0 + 1) = 0.5; the tiny floor prevents a division by zero when the factors
        // are all zero. A vertex exactly at the light gets a fixed direction, as a zero vector has
        // none.
        s += "        vec3 toLight = " + at(3) + ".xyz - vpos.xyz;\n"
             "        float dist = length(toLight);\n"
             "        L = dist > 0.0 ? toLight / dist : vec3(0.0, 0.0, -1.0);\n"
             "        vec4 k = " + at(5) + ";\n"
             "        att = dist > " + at(3) + ".w ? 0.0 : 1.0 / max(k.x + k.y * dist + k.z * dist * dist, 1e-20);\n";
        // cone.x is the cosine of the inner cone and cone.y that of the outer. With 0.9 and 0.7
        // and a falloff of 1, rho 0.8 gives half the light. Testing the outer cone first also
        // keeps the division away from equal cosines, since no rho then reaches the second branch.
        if (key.lights[i] == D3DLIGHT_SPOT)
            s += "        float rho = dot(-normalize(" + at(4) + ".xyz), L);\n"
                 "        vec4 cone = " + at(6) + ";\n"
                 "        if (rho <= cone.y)\n            att = 0.0;\n"
                 "        else if (rho < cone.x)\n"
                 "            att *= pow((rho - cone.y) / (cone.x - cone.y), " + at(4) + ".w);\n";
    }
    // The ambient part is added outside the facing test, so a surface turned away from the light
    // still receives it, attenuated.
    s += "        ambientSum += att * " + at(2) + ".rgb;\n"
         "        float ndl = dot(normal, L);\n"
         "        if (ndl > 0.0)\n        {\n"
         "            diffuseSum += att * ndl * " + at(0) + ".rgb;\n";
    // Specular light counts only on surfaces facing the light. GLSL leaves pow(0, 0) undefined,
    // hence the separate result of 1 for a power of zero.
    if (key.specularEnable)
        s += "            vec3 H = normalize(L + toEye);\n"
             "            float ndh = max(dot(normal, H), 0.0);\n"
             "            specularSum += att * (zp_material[4].x > 0.0 ? pow(ndh, zp_material[4].x) : 1.0) * " +
             at(1) + ".rgb;\n";
    s += "        }\n    }\n";
}

void TexcoordOutput(const FfpVertexKey& key, unsigned stage, std::string& s)
{
    std::string out = "v_TEXCOORD" + N(stage);
    // The mask keeps the set number within the eight entries of texcoordSizes.
    unsigned index = key.texIndex[stage] & 7;
    // Pretransformed vertices have no camera-space position or normal, so generated coordinates
    // are ignored for them and the vertex's own set is used.
    unsigned gen = key.positionT ? 0 : key.texGen[stage];
    std::string value;
    switch (gen)
    {
    // The key holds the generation mode without its 16-bit shift, so the Direct3D constants are
    // shifted down to match.
    case D3DTSS_TCI_CAMERASPACENORMAL >> 16: value = "vec4(viewNormal, 1.0)"; break;
    case D3DTSS_TCI_CAMERASPACEPOSITION >> 16: value = "vec4(vpos.xyz, 1.0)"; break;
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16: value = "vec4(reflected, 1.0)"; break;
    case D3DTSS_TCI_SPHEREMAP >> 16:
        value = "vec4(reflected.x / sphere + 0.5, -reflected.y / sphere + 0.5, 0.0, 1.0)";
        break;
    default: value = PaddedTexcoord(index, key.texcoordSizes[index]); break;
    }
    // The matrix belongs to the stage, not to the coordinate set: stage 1 reading set 0 still uses
    // zp_texture[1].
    if (key.texTransform[stage])
        value = "zp_texture[" + N(stage) + "] * " + value;
    s += "    " + out + " = " + value + ";\n";
}

} // namespace

// Finds what a vertex program writes by searching its text, so it serves any GLSL that spells its
// declarations exactly this way. A prefix such as ZP_SHADE does no harm, and the semicolon in the
// pattern prevents a longer name from matching. The resulting mask has the form PixelSource
// expects in its key's varyings.
uint16_t FfpVaryingsOfProgram(const std::string& glsl)
{
    uint16_t out = 0;
    auto has = [&](const std::string& name) { return glsl.find("out vec4 " + name + ";") != std::string::npos; };
    if (has("v_COLOR0"))
        out |= kFfpVaryColor0;
    if (has("v_COLOR1"))
        out |= kFfpVaryColor1;
    if (has("v_FOG0"))
        out |= kFfpVaryFog;
    for (unsigned i = 0; i < 8; ++i)
        if (has("v_TEXCOORD" + N(i)))
            out |= uint16_t(kFfpVaryTexcoord0 << i);
    return out;
}

namespace {

// Builds the text in order: blocks, inputs, outputs, then main. Inputs are declared only for what
// the key says the vertex carries, and main uses constants for the rest.
std::string VertexSource(const FfpVertexKey& key, ProgramRecord& record)
{
    std::string s = kFixedBlock;
    // 256 matrices of 64 bytes fill 16384 bytes, the smallest uniform block limit GL allows, so
    // nothing more fits here portably and the other state has its own block.
    s += "layout(std140) uniform ZpWorld\n{\n    mat4 zp_world[256];\n};\n";
    AddInput(record, s, key.positionT ? D3DDECLUSAGE_POSITIONT : D3DDECLUSAGE_POSITION, 0, kLocPosition,
             "a_POSITION");
    // Blending and normals have no use once a position is already on screen, so those inputs are
    // not declared for it.
    bool transformed = !key.positionT;
    if (transformed && key.blendWeights)
        AddInput(record, s, D3DDECLUSAGE_BLENDWEIGHT, 0, kLocBlendWeight, "a_BLENDWEIGHT");
    if (transformed && key.blendIndices)
        AddInput(record, s, D3DDECLUSAGE_BLENDINDICES, 0, kLocBlendIndices, "a_BLENDINDICES");
    if (transformed && key.normal)
        AddInput(record, s, D3DDECLUSAGE_NORMAL, 0, kLocNormal, "a_NORMAL");
    if (key.pointSize)
        AddInput(record, s, D3DDECLUSAGE_PSIZE, 0, kLocPointSize, "a_PSIZE");
    if (key.diffuse)
        AddInput(record, s, D3DDECLUSAGE_COLOR, 0, kLocColor0, "a_COLOR0");
    if (key.specular)
        AddInput(record, s, D3DDECLUSAGE_COLOR, 1, kLocColor1, "a_COLOR1");
    for (unsigned i = 0; i < 8; ++i)
        if (key.texcoordSizes[i])
            AddInput(record, s, D3DDECLUSAGE_TEXCOORD, uint8_t(i), kLocTexcoord0 + int(i),
                     ("a_TEXCOORD" + N(i)).c_str());
    // Declared and written whatever the key says, so a pixel program can read any of them.
    // ZP_SHADE is defined by GlFfpStage::Object, which places either flat or nothing there.
    s += "ZP_SHADE out vec4 v_COLOR0;\nZP_SHADE out vec4 v_COLOR1;\nout vec4 v_FOG0;\n";
    for (unsigned i = 0; i < 8; ++i)
        s += "out vec4 v_TEXCOORD" + N(i) + ";\n";
    s += "out float gl_ClipDistance[6];\nuniform vec4 zp_clip_planes[6];\nuniform float zp_depth_bias;\n";
    s += kGlPixelCentres;

    s += "void main()\n{\n";
    // A vertex without colours counts as opaque white diffuse and black specular with zero alpha.
    s += std::string("    vec4 diffuseIn = ") + (key.diffuse ? "a_COLOR0" : "vec4(1.0)") + ";\n";
    s += std::string("    vec4 specularIn = ") + (key.specular ? "a_COLOR1" : "vec4(0.0)") + ";\n";
    // Declared ahead of both branches because the texture coordinate and point size code further
    // down may name them after either one.
    s += "    vec4 vpos = vec4(0.0, 0.0, 0.0, 1.0);\n    vec3 viewNormal = vec3(0.0, 0.0, -1.0);\n"
         "    vec3 reflected = vec3(0.0, 0.0, -1.0);\n    float sphere = 1.0;\n";
    // The pretransformed branch undoes the viewport: with a 640 x 480 viewport at the origin,
    // pixel (320, 0) becomes (0, 1). The result is multiplied by w, the inverse of rhw, so that
    // GL's own division cancels it and interpolation stays perspective correct; rhw 0.5 gives w 2.
    // A zero rhw or an empty depth range takes a fixed value instead of dividing by zero.
    if (key.positionT)
    {
        // Screen pixels and reciprocal w; the depth is final, so it is taken
        // back through the depth range the viewport maps to.
        s += "    float rhw = a_POSITION.w;\n"
             "    float w = rhw != 0.0 ? 1.0 / rhw : 1.0;\n"
             "    vec2 ndc = vec2((a_POSITION.x - zp_viewport.x) * 2.0 / zp_viewport.z - 1.0,\n"
             "                    1.0 - (a_POSITION.y - zp_viewport.y) * 2.0 / zp_viewport.w);\n"
             "    float span = zp_depth_range.y - zp_depth_range.x;\n"
             "    float z = span > 0.0 ? (a_POSITION.z - zp_depth_range.x) / span : 0.0;\n"
             "    gl_Position = vec4(ndc * w, z * w, w);\n"
             "    for (int i = 0; i < 6; ++i)\n        gl_ClipDistance[i] = dot(gl_Position, zp_clip_planes[i]);\n"
             "    v_COLOR0 = diffuseIn;\n    v_COLOR1 = specularIn;\n    v_FOG0 = vec4(specularIn.a);\n";
    }
    else
    {
        s += "    vec4 position = a_POSITION;\n";
        std::string normalIn = key.normal ? "a_NORMAL.xyz" : "vec3(0.0)";
        // With no blending the first world matrix alone applies. Normals go through the inverse
        // transpose, which keeps them perpendicular to the surface under uneven scaling.
        if (key.blendMatrices == 0)
            s += "    vec4 wpos = zp_world[0] * position;\n"
                 "    vec3 wnormal = transpose(inverse(mat3(zp_world[0]))) * " + normalIn + ";\n";
        else
        {
            s += "    vec4 wpos = vec4(0.0);\n    vec3 wnormal = vec3(0.0);\n    float weightSum = 0.0;\n";
            for (unsigned i = 0; i < key.blendMatrices; ++i)
            {
                bool last = i + 1 == key.blendMatrices;
                // The vertex stores one weight fewer than there are matrices and the last takes
                // the remainder: weights 0.5 and 0.3 leave 0.2 for a third matrix. The total is
                // therefore always 1.
                std::string weight = last ? "1.0 - weightSum" : "a_BLENDWEIGHT[" + N(i) + "]";
                std::string index = N(i);
                // Kind 2 arrives normalised to 0..1, so index 7 comes as 7 / 255 and is scaled
                // back, with 0.5 added so that truncation cannot yield 6. Other kinds hold the
                // index itself. Without indices, matrix i serves weight i.
                if (key.indexed)
                    index = key.blendIndices == 2 ? "int(a_BLENDINDICES[" + N(i) + "] * 255.0 + 0.5)"
                                                  : "int(a_BLENDINDICES[" + N(i) + "])";
                s += "    {\n        float weight = " + weight + ";\n";
                if (!last)
                    s += "        weightSum += weight;\n";
                // The clamp keeps an index from the vertex data inside the 256 matrices.
                s += "        mat4 m = zp_world[clamp(" + index + ", 0, 255)];\n"
                     "        wpos += weight * (m * position);\n"
                     "        wnormal += weight * (transpose(inverse(mat3(m))) * " + normalIn + ");\n    }\n";
            }
        }
        // Clip planes are tested against the world position here, but against gl_Position in the
        // pretransformed branch, so zp_clip_planes must be given in the space that suits the key.
        s += "    vpos = zp_view * wpos;\n"
             "    gl_Position = zp_projection * vpos;\n"
             "    for (int i = 0; i < 6; ++i)\n        gl_ClipDistance[i] = dot(wpos, zp_clip_planes[i]);\n"
             "    viewNormal = transpose(inverse(mat3(zp_view))) * wnormal;\n";
        // A zero normal, as from a vertex without one, is left alone because normalising it would
        // divide by zero.
        if (key.normalize)
            s += "    viewNormal = length(viewNormal) > 0.0 ? normalize(viewNormal) : viewNormal;\n";
        // Without a local viewer the eye is taken as infinitely far along negative z, so one
        // direction serves all vertices.
        s += std::string("    vec3 toEye = ") +
             (key.localViewer ? "length(vpos.xyz) > 0.0 ? -normalize(vpos.xyz) : vec3(0.0, 0.0, -1.0)"
                              : "vec3(0.0, 0.0, -1.0)") +
             ";\n";
        // Mirrors the eye direction about the normal and computes the sphere map divisor. A normal
        // facing the viewer, (0, 0, -1), reflects to itself and gives a divisor of 2 * sqrt(4) =
        // 4, which puts the coordinate at the centre, (0.5, 0.5). The divisor is zero for a
        // reflection of (0, 0, 1) and is then replaced by 1.
        s += "    reflected = 2.0 * dot(toEye, viewNormal) * viewNormal - toEye;\n"
             "    sphere = 2.0 * sqrt(reflected.x * reflected.x + reflected.y * reflected.y +\n"
             "                        (reflected.z - 1.0) * (reflected.z - 1.0));\n"
             "    sphere = sphere > 0.0 ? sphere : 1.0;\n";
        if (key.lighting)
        {
            s += "    vec3 normal = viewNormal;\n"
                 "    vec3 ambientSum = zp_ambient.rgb;\n    vec3 diffuseSum = vec3(0.0);\n"
                 "    vec3 specularSum = vec3(0.0);\n";
            // Stops at the first empty entry, so the key must pack its active lights at the front
            // without gaps.
            for (unsigned i = 0; i < kFfpLights && key.lights[i]; ++i)
                LightTerm(key, i, s);
            // The key orders its sources diffuse, specular, ambient, emissive, while zp_material
            // holds diffuse, ambient, specular, emissive. That is why source 1 pairs with material
            // 2 and source 2 with material 1.
            s += "    vec4 mDiffuse = " + MaterialSource(key.sources[0], 0) + ";\n";
            s += "    vec4 mSpecular = " + MaterialSource(key.sources[1], 2) + ";\n";
            s += "    vec4 mAmbient = " + MaterialSource(key.sources[2], 1) + ";\n";
            s += "    vec4 mEmissive = " + MaterialSource(key.sources[3], 3) + ";\n";
            // Lights affect the colour only; the alpha comes from the diffuse material source
            // alone.
            s += "    v_COLOR0 = vec4(clamp(mEmissive.rgb + mAmbient.rgb * ambientSum + mDiffuse.rgb * diffuseSum, "
                 "0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));\n";
            // With specular off the colour is black, yet the vertex's specular alpha is still
            // passed on.
            if (key.specularEnable)
                s += "    v_COLOR1 = vec4(clamp(mSpecular.rgb * specularSum, 0.0, 1.0), clamp(mSpecular.a, 0.0, "
                     "1.0));\n";
            else
                s += "    v_COLOR1 = vec4(0.0, 0.0, 0.0, specularIn.a);\n";
        }
        else
            s += "    v_COLOR0 = diffuseIn;\n    v_COLOR1 = specularIn;\n";
        // The factor is 1 for no fog and 0 for full fog. When the key has no vertex fog mode, the
        // specular alpha is passed as the factor, so an application can supply its own.
        if (key.fog)
        {
            s += std::string("    float fogDistance = ") + (key.rangeFog ? "length(vpos.xyz)" : "vpos.z") + ";\n";
            // zp_fog holds start, end and density in x, y and z. From 10 to 50, a distance of 20
            // gives (50 - 20) / 40 = 0.75. Equal start and end would divide by zero and give no
            // fog instead.
            if (key.fog == D3DFOG_LINEAR)
                s += "    float fogFactor = zp_fog.y != zp_fog.x ? (zp_fog.y - fogDistance) / (zp_fog.y - zp_fog.x)"
                     " : 1.0;\n";
            else if (key.fog == D3DFOG_EXP)
                s += "    float fogFactor = exp(-zp_fog.z * fogDistance);\n";
            else
                s += "    float fogFactor = exp(-(zp_fog.z * fogDistance) * (zp_fog.z * fogDistance));\n";
            s += "    v_FOG0 = vec4(clamp(fogFactor, 0.0, 1.0));\n";
        }
        else
            s += "    v_FOG0 = vec4(specularIn.a);\n";
    }
    // Comes after both branches because generated coordinates read the view position, normal and
    // reflection computed there.
    for (unsigned stage = 0; stage < kFfpStages; ++stage)
        TexcoordOutput(key, stage, s);
    s += std::string("    float pointSize = ") + (key.pointSize ? "a_PSIZE.x" : "zp_point.x") + ";\n";
    // The size shrinks with distance from the eye: with factors (0, 0, 1), distance 10 and a
    // viewport 480 high, size 1 becomes 480 / 10 = 48 pixels. A scale of zero or less leaves the
    // size as it was, as it has no usable inverse root.
    if (key.pointScale && !key.positionT)
        s += "    float eye = length(vpos.xyz);\n"
             "    float scale = zp_point_scale.x + zp_point_scale.y * eye + zp_point_scale.z * eye * eye;\n"
             "    pointSize = scale > 0.0 ? zp_viewport.w * pointSize * inversesqrt(scale) : pointSize;\n";
    // Neither limit drops below one pixel. The depth bias is multiplied by w so that it survives
    // the perspective division unchanged: 0.001 at w 5 adds 0.005 and divides back to 0.001. These
    // adjustments come after the clip distances, which are therefore not affected by them.
    s += "    gl_PointSize = clamp(pointSize, max(zp_point.y, 1.0), max(zp_point.z, 1.0));\n"
         "    zp_place_pixel_centres();\n"
         "    gl_Position.z += zp_depth_bias * gl_Position.w;\n}\n";
    return s;
}

// One argument of a stage as a vec4, with its modifiers.
std::string Argument(uint8_t arg, unsigned stage)
{
    std::string value;
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE: value = "diffuse"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = "tex"; break;
    case D3DTA_TFACTOR: value = "zp_texture_factor"; break;
    case D3DTA_SPECULAR: value = "specular"; break;
    case D3DTA_TEMP: value = "temp"; break;
    case D3DTA_CONSTANT: value = "zp_stage_constants[" + N(stage) + "]"; break;
    // An unknown selector reads the running colour, so the generated text still compiles.
    default: value = "current"; break;
    }
    // Replication comes before the complement, so both together give 1 - alpha in all four
    // channels.
    if (arg & D3DTA_ALPHAREPLICATE)
        value = "vec4(" + value + ".a)";
    if (arg & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    return value;
}

// The expression of an operation on the arguments a0..a2 (vec4 variables),
// for the colour (".rgb") or alpha (".a") half.
std::string Operation(uint8_t op, const std::string& p, const std::string& sw, bool colour)
{
    // The prefix picks the colour arguments "c" or the alpha arguments "t", giving names such as
    // c1.rgb or t1.a. As these are plain variables, the expressions below need no brackets around
    // them.
    std::string a0 = p + "0" + sw;
    std::string a1 = p + "1" + sw;
    std::string a2 = p + "2" + sw;
    std::string one = colour ? "vec3(1.0)" : "1.0";
    switch (op)
    {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    // Adds without exceeding 1 for inputs within 0..1: 0.5 and 0.5 give 0.5 + 0.5 * 0.5 = 0.75.
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " * (" + one + " - " + a1 + ")";
    // In the blend operations an alpha of 1 selects argument 1 entirely and 0 selects argument 2.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", zp_texture_factor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    // Only passes argument 1 on here; PixelSource does the multiplication with the next stage's
    // texture.
    case D3DTOP_PREMODULATE: return a1;
    // This and the next three operations mix colour with the alpha of argument 1, so they have a
    // meaning for the colour half alone. The alpha half just passes argument 1 on.
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return colour ? a1 + " + " + p + "1.a * " + a2 : a1;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return colour ? a1 + " * " + a2 + " + " + p + "1.a" : a1;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return colour ? "(1.0 - " + p + "1.a) * " + a2 + " + " + a1 : a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return colour ? "(vec3(1.0) - " + a1 + ") * " + a2 + " + " + p + "1.a" : a1;
    // Moves each channel from 0..1 to -0.5..0.5, and the factor 4 restores the scale: (1, 0.5,
    // 0.5) with itself gives 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3: {
        std::string dot = "4.0 * dot(" + p + "1.rgb - vec3(0.5), " + p + "2.rgb - vec3(0.5))";
        return colour ? "vec3(" + dot + ")" : dot;
    }
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    // Argument 0 is the weight, channel by channel in the colour half; 1 yields argument 1.
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "current" + sw; // the bump-mapping operations pass the colour on
    }
}

// Kinds 2 and 3 are cube and volume textures and the remainder is two-dimensional. Callers skip
// kind 0, which means no texture. The sampler kinds that PixelSource records must agree with this
// mapping.
const char* SamplerType(uint8_t texture)
{
    return texture == 2 ? "samplerCube" : texture == 3 ? "sampler3D" : "sampler2D";
}

std::string PixelSource(const FfpPixelKey& key, ProgramRecord& record)
{
    std::string s = kFixedBlock;
    // A variable that the vertex side does not write must not be read, so each is declared only if
    // the key's mask has it, and a constant takes its place otherwise.
    bool color0 = key.varyings & kFfpVaryColor0;
    bool color1 = key.varyings & kFfpVaryColor1;
    bool fogIn = key.fog == FfpFog::Vertex && (key.varyings & kFfpVaryFog);
    if (color0)
        s += "ZP_SHADE in vec4 v_COLOR0;\n";
    if (color1)
        s += "ZP_SHADE in vec4 v_COLOR1;\n";
    if (fogIn)
        s += "in vec4 v_FOG0;\n";
    for (unsigned i = 0; i < key.stageCount; ++i)
    {
        const FfpStageKey& stage = key.stages[i];
        // A stage without a texture needs neither a sampler nor a coordinate.
        if (!stage.texture)
            continue;
        if (key.varyings & (kFfpVaryTexcoord0 << i))
            s += "in vec4 v_TEXCOORD" + N(i) + ";\n";
        s += std::string("uniform ") + SamplerType(stage.texture) + " ps_s" + N(i) + ";\n";
        // The recorded number is the stage number, which also forms the uniform's name, so stage 2
        // is ps_s2 and is recorded as 2 even when earlier stages have no texture.
        record.samplers.push_back(ProgramSampler{
            uint8_t(i), stage.texture == 2 ? SamplerKind::Cube
                        : stage.texture == 3 ? SamplerKind::Volume
                                             : SamplerKind::Texture2D});
    }
    s += "layout(location = 0) out vec4 ps_color;\nuniform int zp_alpha_func;\nuniform float zp_alpha_ref;\n";
    s += "void main()\n{\n";
    s += std::string("    vec4 diffuse = ") + (color0 ? "v_COLOR0" : "vec4(1.0)") + ";\n";
    s += std::string("    vec4 specular = ") + (color1 ? "v_COLOR1" : "vec4(0.0)") + ";\n";
    // The running colour starts as the diffuse colour, so a first stage that reads "current" gets
    // diffuse.
    s += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n    vec4 tex = vec4(1.0);\n";
    bool premodulate = false;
    for (unsigned i = 0; i < key.stageCount; ++i)
    {
        const FfpStageKey& stage = key.stages[i];
        s += "    // stage " + N(i) + "\n";
        if (stage.texture)
        {
            std::string coord = (key.varyings & (kFfpVaryTexcoord0 << i)) ? "v_TEXCOORD" + N(i)
                                                                           : "vec4(0.0, 0.0, 0.0, 1.0)";
            s += "    {\n        vec4 tc = " + coord + ";\n";
            // The key gives the divisor as a component number counted from 1, so 3 divides by
            // tc[2]. A zero divisor leaves the coordinate undivided.
            if (stage.projected)
                s += "        float q = tc[" + N(stage.projected - 1u) + "];\n"
                     "        tc.xyz = q != 0.0 ? tc.xyz / q : tc.xyz;\n";
            s += std::string("        tex = texture(ps_s") + N(i) + (stage.texture == 1 ? ", tc.xy);\n" : ", tc.xyz);\n");
            s += "    }\n";
        }
        else
            s += "    tex = vec4(1.0);\n";
        // Completes a premodulate of the previous stage, after this stage's texture is read and
        // before its arguments are taken. If no stage follows, the multiplication does not happen.
        if (premodulate)
            s += "    current *= tex;\n";
        premodulate = stage.colorOp == D3DTOP_PREMODULATE;
        s += "    {\n";
        // All arguments are copied before the result is written, so the colour and alpha halves
        // both see the values from before this stage. The enclosing braces let the names repeat in
        // the next stage.
        for (unsigned a = 0; a < 3; ++a)
            s += "        vec4 c" + N(a) + " = " + Argument(stage.colorArg[a], i) + ";\n";
        for (unsigned a = 0; a < 3; ++a)
            s += "        vec4 t" + N(a) + " = " + Argument(stage.alphaArg[a], i) + ";\n";
        s += "        vec4 r;\n";
        s += "        r.rgb = " + Operation(stage.colorOp, "c", ".rgb", true) + ";\n";
        // The dot product decides the alpha as well and overrides any alpha operation. A disabled
        // alpha operation keeps the running alpha, even if the result goes to temp.
        if (stage.colorOp == D3DTOP_DOTPRODUCT3)
            s += "        r.a = r.r;\n"; // the dot product fills every channel
        else if (stage.alphaOp == D3DTOP_DISABLE)
            s += "        r.a = current.a;\n";
        else
            s += "        r.a = " + Operation(stage.alphaOp, "t", ".a", false) + ";\n";
        // Each stage's result is limited before the next one reads it: 0.5 * 0.6 * 4 gives 1.2 and
        // is stored as 1.
        s += std::string("        ") + (stage.resultTemp ? "temp" : "current") + " = clamp(r, 0.0, 1.0);\n    }\n";
    }
    // Added after the stages but before fog, so that fog covers highlights too.
    if (key.specularAdd)
        s += "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    if (key.fog != FfpFog::None)
    {
        s += "    float fogFactor = 1.0;\n";
        // Vertex fog arrives as a finished factor, or is 1 if the vertex side supplies none. The
        // table modes compute theirs for each pixel from its depth.
        if (key.fog == FfpFog::Vertex)
            s += std::string("    fogFactor = ") + (fogIn ? "v_FOG0.x" : "1.0") + ";\n";
        else
        {
            // gl_FragCoord.w holds 1 / w, so its inverse is the clip-space w; otherwise the window
            // depth is used.
            s += std::string("    float depth = ") + (key.wFog ? "1.0 / gl_FragCoord.w" : "gl_FragCoord.z") + ";\n";
            if (key.fog == FfpFog::TableLinear)
                s += "    fogFactor = zp_fog.y != zp_fog.x ? (zp_fog.y - depth) / (zp_fog.y - zp_fog.x) : 1.0;\n";
            else if (key.fog == FfpFog::TableExp)
                s += "    fogFactor = exp(-zp_fog.z * depth);\n";
            else
                s += "    fogFactor = exp(-(zp_fog.z * depth) * (zp_fog.z * depth));\n";
        }
        // A factor of 1 keeps the colour and 0 gives pure fog colour. Alpha is not fogged.
        s += "    current.rgb = mix(zp_fog_color.rgb, current.rgb, clamp(fogFactor, 0.0, 1.0));\n";
    }
    s += "    ps_color = current;\n";
    s += kGlAlphaTest;
    s += "}\n";
    return s;
}

} // namespace

std::string GenerateFfpVertexGlsl(const FfpVertexKey& key)
{
    // The record is filled as a side effect and discarded here, as the caller gets only the text.
    // That text has no version line and leaves ZP_SHADE undefined; GlFfpStage::Object puts both in
    // front when compiling.
    ProgramRecord record;
    return VertexSource(key, record);
}

std::string GenerateFfpPixelGlsl(const FfpPixelKey& key)
{
    ProgramRecord record;
    return PixelSource(key, record);
}

GlFfpStage::~GlFfpStage()
{
    for (GLuint object : m_objects)
        if (object)
            m_gl.glDeleteShader(object);
}

// Compiles a variant on first request and keeps it. Flat shading adds 1 and feeding a geometry
// stage adds 2, so both together use slot 3. Pixel programs ignore the geometry request and so
// share the slot of the plain variant. Returns 0 if the variant does not compile.
GLuint GlFfpStage::Object(bool flat, bool toGeometry)
{
    toGeometry = toGeometry && m_record.stage == ProgramStage::Vertex;
    unsigned variant = (flat ? 1u : 0u) + (toGeometry ? 2u : 0u);
    GLuint& object = m_objects[variant];
    // A failure is remembered, so a broken program is not compiled and reported again at each
    // request.
    if (!object && !m_failed[variant])
    {
        // GLSL wants the version line first, and ZP_SHADE must be defined before the body that
        // uses it.
        std::string source = "#version 330 core\n";
        source += flat ? "#define ZP_SHADE flat\n" : "#define ZP_SHADE\n";
        if (toGeometry)
            source += GeometryInputRenames(m_record.glsl);
        source += m_record.glsl;
        std::string log;
        GLenum stage = m_record.stage == ProgramStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
        object = CompileGlShader(m_gl, stage, source, log);
        m_failed[variant] = object == 0;
        // Reports just the first line of the compiler's log; without a line break the whole log is
        // taken.
        if (!object)
            GlNotice("gl: fixed-function %s program does not compile: %s",
                     m_record.stage == ProgramStage::Vertex ? "vertex" : "pixel",
                     log.substr(0, log.find('\n')).c_str());
    }
    return object;
}

// The stages are held by pointer, so a returned reference stays good when the map grows.
GlFfpStage& GlFfpCache::Vertex(const FfpVertexKey& key)
{
    auto found = m_vertex.find(key);
    if (found != m_vertex.end())
        return *found->second;
    ProgramRecord record;
    record.stage = ProgramStage::Vertex;
    // VertexSource fills the record's inputs while it builds the text, so both describe the same
    // program when the record is moved into the stage.
    record.glsl = VertexSource(key, record);
    ++m_generated;
    // Vertex and pixel stages draw their ids from one counter, so an id is unique across both
    // maps. No GL object exists yet; the first call of Object makes it.
    auto stage = std::make_unique<GlFfpStage>(m_gl, m_nextId++, std::move(record));
    return *m_vertex.emplace(key, std::move(stage)).first->second;
}

GlFfpStage& GlFfpCache::Pixel(const FfpPixelKey& key)
{
    auto found = m_pixel.find(key);
    if (found != m_pixel.end())
        return *found->second;
    ProgramRecord record;
    record.stage = ProgramStage::Pixel;
    // Works as in Vertex, except that the record gains samplers instead of inputs. The key
    // includes the vertex side's varyings, so the same stage setup can yield several programs.
    record.glsl = PixelSource(key, record);
    ++m_generated;
    auto stage = std::make_unique<GlFfpStage>(m_gl, m_nextId++, std::move(record));
    return *m_pixel.emplace(key, std::move(stage)).first->second;
}

// Passes the call to each cached stage but keeps the entries, so references handed out earlier
// still point at live objects.
void GlFfpCache::Abandon()
{
    for (auto& entry : m_vertex)
        entry.second->Abandon();
    for (auto& entry : m_pixel)
        entry.second->Abandon();
}
