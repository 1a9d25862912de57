// Lightning texture coordinates: the side along u, the path along v tiled by vHelper.z and jumping
// with the age. The file is named after its fragment: a linked program takes the constants of the
// files of its fragments.

float4 vHelper;

void fsh_line2_uv_yx(float4 uv : TEXCOORD0, float4 random : TEXCOORD1, out float4 ouv : r_uv)
{
    ouv = float4(uv.y, uv.x * vHelper.z + floor(vHelper.w * 20.0) * random.z, 0.0, 1.0);
}
