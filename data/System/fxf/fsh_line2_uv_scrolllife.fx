// Ribbon texture coordinates: along the path tiled by vHelper.z and scrolled with the age
// (vHelper.w) at the trajectory's own speed (the first random number); across, the side. The
// file is named after its fragment: a linked program takes the constants of the files of its
// fragments.

float4 vHelper;

void fsh_line2_uv_scrolllife(float4 uv : TEXCOORD0, float4 random : TEXCOORD1, out float4 ouv : r_uv)
{
    ouv = float4(uv.x * vHelper.z + vHelper.w * random.x, uv.y, 0.0, 1.0);
}
