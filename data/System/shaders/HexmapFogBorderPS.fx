// The fog border's colour: the fog texture of stage 4 times the strip's fade.

sampler2D sFog : register(s4);
float4 vFogColor;

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float fog = tex2D(sFog, input.uv).a;
    return float4(vFogColor.rgb, fog * input.colour.a);
}
