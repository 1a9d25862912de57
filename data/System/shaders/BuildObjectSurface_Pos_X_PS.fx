// Baking a lightmap: the value the surface program carries, written to the
// float target's one channel.

float4 ps_main(float2 value : TEXCOORD0) : COLOR
{
    return float4(value.x, 0.0, 0.0, 1.0);
}
