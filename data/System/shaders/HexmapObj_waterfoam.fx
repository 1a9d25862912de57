// The first foam layer along the shores: a water vertex (position, texcoord 0,
// the shore distance in texcoord 1) whose texcoords drift with the time in
// vFoamParams.x, the layer's own direction.

float4x4 mViewProjTranspose;
float4 vFoamParams;

struct VS_INPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float shore : TEXCOORD1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float2 fade : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float3 world = input.pos.xyz;
    world.y += vFoamParams.w;
    output.pos = mul(float4(world, 1.0), mViewProjTranspose);
    output.uv = input.uv + float2(vFoamParams.x, vFoamParams.x * 0.7) * vFoamParams.y;
    output.fade = float2(saturate(1.0 - input.shore * vFoamParams.z), input.shore);
    return output;
}
