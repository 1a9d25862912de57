// Baking a lightmap: the mesh drawn into its lightmap coordinates (the second
// texture coordinates, the unit square over the whole target), carrying the
// x of its world position to the pixel program. mWVPTranspose holds the
// object's world matrix (without its translation for normals), transposed.

float4x4 mWVPTranspose;

struct VS_INPUT
{
    float4 pos : POSITION;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
    float2 lightmap : TEXCOORD1;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float2 value : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = float4(input.lightmap.x * 2.0 - 1.0, 1.0 - input.lightmap.y * 2.0, 0.5, 1.0);
    output.value = float2(mul(float4(input.pos.xyz, 1.0), mWVPTranspose).x, 0.0);
    return output;
}
