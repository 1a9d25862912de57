// The dark quad under the hex map: black, as land under closed fog is, and
// as opaque as the fog texture of stage 4 times the strip's fade. Its colour
// is written here, not read from a constant: nothing sets one for this
// program, and a pixel constant register keeps whatever the last program
// that used it left there.

sampler2D sFog : register(s4);

struct PS_INPUT
{
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

float4 ps_main(PS_INPUT input) : COLOR
{
    float fog = tex2D(sFog, input.uv).a;
    return float4(0.0, 0.0, 0.0, fog * input.colour.a);
}
