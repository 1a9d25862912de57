// Sculpted terrain blocks, 3 texture layers: each layer's texel weighted by its
// channel of the vertex colour, times the lightmap of stage 3, lit by the vertex light.

sampler2D sLayer0 : register(s0);
sampler2D sLayer1 : register(s1);
sampler2D sLayer2 : register(s2);
sampler2D sLightmap : register(s3);

struct PS_INPUT
{
    float4 weights : COLOR0;
    float4 light : COLOR1;
    float2 uv : TEXCOORD0;
    float2 lightmapUv : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float3 colour = tex2D(sLayer0, input.uv).rgb * input.weights.a
                  + tex2D(sLayer1, input.uv).rgb * input.weights.r
                  + tex2D(sLayer2, input.uv).rgb * input.weights.g;
    colour *= input.light.rgb;
    colour *= tex2D(sLightmap, input.lightmapUv).rgb;
    return float4(colour, 1.0);
}
