// Sculpted terrain blocks, 1 texture layer: each layer's texel weighted by its
// channel of the vertex colour, lit by the vertex light.

sampler2D sLayer0 : register(s0);

struct PS_INPUT
{
    float4 weights : COLOR0;
    float4 light : COLOR1;
    float2 uv : TEXCOORD0;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float3 colour = tex2D(sLayer0, input.uv).rgb * input.weights.a;
    colour *= input.light.rgb;
    return float4(colour, 1.0);
}
