// Wing texture coordinates: along the path tiled by vHelper.z, across the side. The file is named
// after its fragment: a linked program takes the constants of the files of its fragments.

float4 vHelper;

void fsh_line2_uv(float4 uv : TEXCOORD0, out float4 ouv : r_uv)
{
    ouv = float4(uv.x * vHelper.z, uv.y, 0.0, 1.0);
}
