// Vertex programs of hex-map objects drawn into the shadow map or the
// contour mask. MESH: a mesh vertex (position, normal, uv); BONES0..BONES4:
// bone weights per vertex as in the model shaders; POINT_LIGHTS0/1 are
// accepted and change nothing; TREE: a tree instance, standing still as in
// the main pass. The second output's x is the depth the shadow pixel
// program packs.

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

struct VS_INPUT
{
    float4 pos : POSITION;
#if WEIGHTS > 1
    float4 weights : BLENDWEIGHT;
#endif
#if WEIGHTS > 0
    float4 bones : BLENDINDICES;
#endif
#ifdef MESH
    float3 normal : NORMAL0;
#endif
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float2 depth : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 pos = float4(input.pos.xyz, 1.0);
#if WEIGHTS == 0
    float3 world = mul(pos, mWorldTranspose).xyz;
#else
    int4 bone = int4(input.bones);
#if WEIGHTS == 1
    float3 world = mul(pos, mWorldArrayTranspose[bone.x]);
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
    float3 world = mul(pos, mWorldArrayTranspose[bone.x]) * w.x + mul(pos, mWorldArrayTranspose[bone.y]) * w.y +
                   mul(pos, mWorldArrayTranspose[bone.z]) * w.z + mul(pos, mWorldArrayTranspose[bone.w]) * w.w;
#endif
#endif
    output.pos = mul(float4(world, 1.0), mViewProjTranspose);
    output.uv = input.uv;
    output.depth = float2(output.pos.z / max(output.pos.w, 0.0001), 0.0);
    return output;
}
