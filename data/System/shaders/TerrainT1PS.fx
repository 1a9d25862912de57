// The tile terrain's ground colour: the patch or detail texture of stage 0
// times the vertex light.

sampler2D sGround : register(s0);

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float4 ground = tex2D(sGround, input.uv);
    return float4(ground.rgb * input.colour.rgb, 1.0);
}
