// The distortion pass: the screen position, the colour (its alpha the strength), the texture
// coordinates and the clip position again for the pixel program's lookup of the scene copy. The
// file is named after its fragment: a linked program takes the constants of the files of its
// fragments.

float4x4 mWVPTranspose;

void fsh_line2_final_dist(
    float4 world : r_worldpos,
    float4 color : r_color,
    float4 uv : r_uv,
    out float4 pos : POSITION,
    out float4 ocolor : COLOR0,
    out float2 ouv : TEXCOORD0,
    out float4 screen : TEXCOORD1)
{
    pos = mul(world, mWVPTranspose);
    ocolor = color;
    ouv = uv.xy;
    screen = pos;
}
