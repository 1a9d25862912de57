// Sculpted terrain blocks with a lightmap and the shadow map: the block vertex carried through world x view x
// projection (c9); the vertex colour holds the layer weights (alpha, red,
// green, blue for layers 0 to 3) and goes through unchanged; the main light
// (c57 direction, c21 ambient, c22 colour) lights the normal.
// The lightmap coordinate spans the block: (xz - origin) / size from c77.
// The shadow map coordinate is the position through c15.

float4x4 mWVPTranspose : register(c9);
float4x4 mShadowTranspose : register(c15);
float4 vLightDirAmbient0 : register(c21);
float4 vLightDirColor0 : register(c22);
float4 vMainLightDir : register(c57);
float4 vTerrainData : register(c77);

struct VS_INPUT
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float4 weights : COLOR0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 weights : COLOR0;
    float4 light : COLOR1;
    float2 uv : TEXCOORD0;
    float2 lightmapUv : TEXCOORD1;
    float4 shadowUv : TEXCOORD2;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    output.weights = input.weights;
    float lit = saturate(dot(normalize(input.normal), -vMainLightDir.xyz));
    output.light = float4(saturate(vLightDirAmbient0.rgb + vLightDirColor0.rgb * lit), 1.0);
    output.uv = input.uv;
    output.lightmapUv = (input.pos.xz - vTerrainData.xy) / vTerrainData.zw;
    output.shadowUv = mul(float4(input.pos, 1.0), mShadowTranspose);
    return output;
}
