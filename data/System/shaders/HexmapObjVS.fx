// Vertex programs of the hex map: terrain, border strips, object batches and
// the meshes of placed objects. Input layout:
// WORLD_COORDINATES: positions are already in the world (terrain and border
// blocks); MESH: a model vertex with bones BONES0..BONES4 and
// POINT_LIGHTS0/1 (the main light); TREE: a batch instance (it stands
// still: nothing gives the map a wind). BORDER: a border vertex (colour 1 and texcoord 1 carry the blend);
// NOT_HAS_COLOR: the vertex colour is not read. HEX_ALIGN_POINTS: the
// corner weight (texcoord 15) pulls corners onto the shared hex corners.
// LIGHTMAP: texcoord 1 is the light map's; BUMP (PARALLAX): the view vector
// in tangent space for the pixel program; SHADOW, CLOUDS_SHADOW: shadow-map
// and cloud coordinates; SCROLL_UV: texcoord 0 through the scroll matrix of
// c93; NO_LIGHT: no light term; SPECULAR, REFLECTION: the view vector;
// HEX_NODE, BORDER_MULT, TILES: accepted, the pixel program uses them.
// Every program passes on the fog coordinate: the map position over the grid
// span of c77, so that the first cell's centre is (0, 0) and the centres of
// the last column and row are 1.

#if defined(BONES1)
#define WEIGHTS 1
#elif defined(BONES2)
#define WEIGHTS 2
#elif defined(BONES3)
#define WEIGHTS 3
#elif defined(BONES4)
#define WEIGHTS 4
#else
#define WEIGHTS 0
#endif

float4x4 mViewProjTranspose;
#if WEIGHTS == 0
float4x4 mWorldTranspose;
#else
// The palette stays below the scroll matrix (c93) and the camera (c106).
float4x3 mWorldArrayTranspose[29];
#endif
float4 vGlobalAmbientColor;
float4 vMainLightDir;
float4 vMainLightColor;
float4 vScrollUv[2] : register(c93);
float4 vCameraPos : register(c106);
float4 vGridSpan : register(c77);
#ifdef SHADOW
float4x4 mShadowTranspose;
#endif

struct VS_INPUT
{
    float4 pos : POSITION;
#if WEIGHTS > 1
    float4 weights : BLENDWEIGHT;
#endif
#if WEIGHTS > 0
    float4 bones : BLENDINDICES;
#endif
    float3 normal : NORMAL0;
#if defined(BORDER) && defined(WORLD_COORDINATES)
    float4 colour0 : COLOR0;
    float4 colour1 : COLOR1;
#elif !defined(NOT_HAS_COLOR) && !defined(MESH)
    float4 colour0 : COLOR0;
#endif
    float2 uv : TEXCOORD0;
#if defined(LIGHTMAP) || (defined(BORDER) && defined(WORLD_COORDINATES))
    float2 uv1 : TEXCOORD1;
#endif
#if defined(HEX_ALIGN_POINTS) && defined(WORLD_COORDINATES)
    float corner : TEXCOORD15;
#endif
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float4 blend : COLOR1;
    float2 uv : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float4 shadow : TEXCOORD2;
    float3 normal : TEXCOORD3;
    float3 view : TEXCOORD4;
    float2 fogUv : TEXCOORD5;
};

float3 WorldPosition(VS_INPUT input)
{
    float4 pos = float4(input.pos.xyz, 1.0);
#if defined(WORLD_COORDINATES)
    return pos.xyz;
#elif WEIGHTS == 0
    return mul(pos, mWorldTranspose).xyz;
#else
    int4 bone = int4(input.bones);
#if WEIGHTS == 1
    return mul(pos, mWorldArrayTranspose[bone.x]);
#else
    float4 w = input.weights;
#if WEIGHTS == 2
    w.y = 1.0 - w.x;
    w.zw = float2(0.0, 0.0);
#elif WEIGHTS == 3
    w.z = 1.0 - w.x - w.y;
    w.w = 0.0;
#else
    w.w = 1.0 - w.x - w.y - w.z;
#endif
    return mul(pos, mWorldArrayTranspose[bone.x]) * w.x + mul(pos, mWorldArrayTranspose[bone.y]) * w.y +
           mul(pos, mWorldArrayTranspose[bone.z]) * w.z + mul(pos, mWorldArrayTranspose[bone.w]) * w.w;
#endif
#endif
}

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float3 world = WorldPosition(input);
#if defined(HEX_ALIGN_POINTS) && defined(WORLD_COORDINATES)
    // Corners sit exactly on the ground plane so neighbouring hexes meet.
    world.y = lerp(world.y, 0.0, input.corner);
#endif
    output.pos = mul(float4(world, 1.0), mViewProjTranspose);
    float3 normal = normalize(input.normal);
#if defined(WORLD_COORDINATES) || WEIGHTS > 0
    output.normal = normal;
#else
    output.normal = normalize(mul(float4(normal, 0.0), mWorldTranspose).xyz);
#endif
    float3 light = float3(1.0, 1.0, 1.0);
#ifndef NO_LIGHT
    light = vGlobalAmbientColor.rgb + vMainLightColor.rgb * saturate(dot(output.normal, -vMainLightDir.xyz));
#endif
    output.colour = float4(light, 1.0);
#if defined(BORDER) && defined(WORLD_COORDINATES)
    output.colour *= input.colour0;
    output.blend = input.colour1;
#elif !defined(NOT_HAS_COLOR) && !defined(MESH)
    output.colour *= input.colour0;
    output.blend = float4(0.0, 0.0, 0.0, 0.0);
#else
    output.blend = float4(0.0, 0.0, 0.0, 0.0);
#endif
#ifdef SCROLL_UV
    output.uv = float2(dot(float3(input.uv, 1.0), vScrollUv[0].xyw), dot(float3(input.uv, 1.0), vScrollUv[1].xyw));
#else
    output.uv = input.uv;
#endif
#if defined(LIGHTMAP) || (defined(BORDER) && defined(WORLD_COORDINATES))
    output.uv1 = input.uv1;
#else
    output.uv1 = world.xz;
#endif
#ifdef SHADOW
    output.shadow = mul(float4(world, 1.0), mShadowTranspose);
#else
    output.shadow = float4(0.0, 0.0, 0.0, 1.0);
#endif
#ifdef CLOUDS_SHADOW
    output.shadow.zw = world.xz * 0.01;
#endif
#if defined(BUMP) || defined(SPECULAR) || defined(REFLECTION)
    output.view = vCameraPos.xyz - world;
#else
    output.view = float3(0.0, 1.0, 0.0);
#endif
    // A map of one column or row has no span: its fog is read at the corner.
    output.fogUv = world.xz / max(vGridSpan.xy, float2(0.0001, 0.0001)) * step(0.0001, vGridSpan.xy);
    return output;
}
