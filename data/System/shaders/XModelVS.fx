// Vertex programs of the model uber-shader. BONES0..BONES4: bone weights per
// vertex (0 rigid through mWorldTranspose, else the palette, three
// registers a bone); POINT_LIGHTS0/1: without or with the main light;
// MAKE_POSITION: the world position for the view vector; LIGHTMAP: the
// second coordinate set; SCROLL_UV and SCROLL_LM: the first or the second
// set moved by vUVScroll (u, v of the first vector, then of the second);
// GHOST: the rim factor of ghosts in the colour's alpha.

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
float4x3 mWorldArrayTranspose[50];
#endif
#if defined(SCROLL_UV) || defined(SCROLL_LM)
float4 vUVScroll;
#endif
#if defined(MAKE_POSITION) || defined(GHOST)
float4 vCameraPos;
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
    float2 uv : TEXCOORD0;
#ifdef LIGHTMAP
    float2 uv2 : TEXCOORD1;
#endif
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float2 uv2 : TEXCOORD1;
    float3 normal : TEXCOORD2;
    float3 view : TEXCOORD3;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 pos = float4(input.pos.xyz, 1.0);
#if WEIGHTS == 0
    float3 world = mul(pos, mWorldTranspose).xyz;
    float3 normal = mul(input.normal, (float3x3)mWorldTranspose);
#else
    int4 bone = int4(input.bones);
#if WEIGHTS == 1
    float3 world = mul(pos, mWorldArrayTranspose[bone.x]);
    float3 normal = mul(input.normal, (float3x3)mWorldArrayTranspose[bone.x]);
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
    float3 world = mul(pos, mWorldArrayTranspose[bone.x]) * w.x + mul(pos, mWorldArrayTranspose[bone.y]) * w.y;
    float3 normal = mul(input.normal, (float3x3)mWorldArrayTranspose[bone.x]) * w.x +
                    mul(input.normal, (float3x3)mWorldArrayTranspose[bone.y]) * w.y;
#if WEIGHTS > 2
    world += mul(pos, mWorldArrayTranspose[bone.z]) * w.z;
    normal += mul(input.normal, (float3x3)mWorldArrayTranspose[bone.z]) * w.z;
#endif
#if WEIGHTS > 3
    world += mul(pos, mWorldArrayTranspose[bone.w]) * w.w;
    normal += mul(input.normal, (float3x3)mWorldArrayTranspose[bone.w]) * w.w;
#endif
#endif
#endif
    output.pos = mul(float4(world, 1.0), mViewProjTranspose);
    output.normal = normalize(normal);
    output.color = float4(1.0, 1.0, 1.0, 1.0);
#if defined(MAKE_POSITION) || defined(GHOST)
    output.view = normalize(vCameraPos.xyz - world);
#else
    output.view = float3(0.0, 0.0, 1.0);
#endif
#ifdef GHOST
    output.color.a = 1.0 - abs(dot(output.view, output.normal));
#endif
    output.uv = input.uv;
#ifdef SCROLL_UV
    output.uv += float2(vUVScroll.x, vUVScroll.z);
#endif
#ifdef LIGHTMAP
    output.uv2 = input.uv2;
#else
    output.uv2 = input.uv;
#endif
#ifdef SCROLL_LM
    output.uv2 += float2(vUVScroll.y, vUVScroll.w);
#endif
    return output;
}
