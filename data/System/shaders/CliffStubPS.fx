// The cliff tiles and the stubs under them: the texture of stage 0 times the
// lit vertex colour.

sampler2D sBase : register(s0);

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 base = tex2D(sBase, input.uv);
    return float4(base.rgb * input.colour.rgb, base.a * input.colour.a);
}
