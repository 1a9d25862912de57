// Node overlays: the overlay colour (stage 0, tiled by the second texture
// coordinates) times the border atlas (stage 1, by the atlas coordinates).

sampler2D sOverlay : register(s0);
sampler2D sBorder : register(s1);

struct PS_INPUT
{
    float2 atlas : TEXCOORD0;
    float2 tile : TEXCOORD1;
};

float4 ps_main(PS_INPUT input) : COLOR0
{
    return tex2D(sOverlay, input.tile) * tex2D(sBorder, input.atlas);
}
