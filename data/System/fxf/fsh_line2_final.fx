// The screen position of a ribbon vertex (mWVPTranspose: the vertices are in world space), its
// colour and texture coordinates. The file is named after its fragment: a linked program takes
// the constants of the files of its fragments.

float4x4 mWVPTranspose;

void fsh_line2_final(
    float4 world : r_worldpos,
    float4 color : r_color,
    float4 uv : r_uv,
    out float4 pos : POSITION,
    out float4 ocolor : COLOR0,
    out float2 ouv : TEXCOORD0)
{
    pos = mul(world, mWVPTranspose);
    ocolor = color;
    ouv = uv.xy;
}
