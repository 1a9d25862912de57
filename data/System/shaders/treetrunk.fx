// Tree tubes and twig sprites: placed by mWVPTranspose and lit by the main
// light (vLightDirDirection0 points towards it) over a fixed ambient. Both
// faces of a twig sprite take the light alike.

float4x4 mWVPTranspose;
float4 vLightDirDirection0;

struct VS_INPUT
{
    float3 pos : POSITION;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    float3 n = input.normal;
    float lengthSq = dot(n, n);
    float lit = lengthSq > 0.000001 ? abs(dot(n * rsqrt(lengthSq), normalize(vLightDirDirection0.xyz))) : 0.5;
    float shade = 0.45 + 0.55 * lit;
    output.colour = float4(shade, shade, shade, 1.0);
    output.uv = input.uv;
    return output;
}
