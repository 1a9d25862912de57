// The foam colour (stage 0) under its alpha (stage 1), pulsing, masked by
// the zone colour.

sampler2D sFoam : register(s0);
sampler2D sFoamAlpha : register(s1);

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv0 : TEXCOORD0;
    float pulse : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float3 foam = tex2D(sFoam, input.uv0).rgb;
    float alpha = tex2D(sFoamAlpha, input.uv0).a * input.pulse;
    return float4(foam * input.colour.rgb, alpha * input.colour.a);
}
