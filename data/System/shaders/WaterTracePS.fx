// The wakes' foam: the foam texture of stage 0 at the point's opacity, hidden
// where the fog of stage 1 covers the map.

sampler2D sFoam : register(s0);
sampler2D sFog : register(s1);

struct PS_INPUT
{
    float2 uv : TEXCOORD0;
    float2 fogUv : TEXCOORD1;
    float opacity : TEXCOORD2;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 foam = tex2D(sFoam, input.uv);
    float fog = tex2D(sFog, saturate(input.fogUv)).r;
    return float4(foam.rgb, foam.a * input.opacity * fog);
}
