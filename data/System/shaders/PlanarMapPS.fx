// The planar map of stage 0 at half strength (a debugging aid), so that the
// picture shows the map where it lies over the world.

sampler2D sPlanar : register(s0);

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return float4(tex2D(sPlanar, uv).rgb, 0.5);
}
