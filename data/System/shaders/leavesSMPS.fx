// Leaf clouds drawn into the shadow map: texels of the leaf atlas with
// alpha below one half cast no shadow, the others are dark.

sampler2D sLeaves : register(s0);

float4 ps_main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    clip(tex2D(sLeaves, uv).a - 0.5);
    return float4(0.0, 0.0, 0.0, 1.0);
}
