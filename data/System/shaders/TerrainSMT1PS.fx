// The tile terrain's ground colour with the shadow map of stage 1: texels
// the map sees nearer to the light than the ground are darkened.

sampler2D sGround : register(s0);
sampler2D sShadow : register(s1);

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float4 shadow : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 ground = tex2D(sGround, input.uv);
    float2 at = input.shadow.xy / input.shadow.w;
    float depth = tex2D(sShadow, at).r;
    float lit = depth + 0.005 < input.shadow.z / input.shadow.w ? 0.6 : 1.0;
    return float4(ground.rgb * input.colour.rgb * lit, 1.0);
}
