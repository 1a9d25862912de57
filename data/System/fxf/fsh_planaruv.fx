// The second coordinate set from the world position on the ground plane: x and z scaled by
// vLightMapPlanar.xy and moved by its zw. The file is named after its fragment: a linked program
// takes the constants of the files of its fragments.

float4 vLightMapPlanar;

void fsh_planaruv(float4 world : r_worldpos, out float2 uv : TEXCOORD1)
{
    uv = world.xz * vLightMapPlanar.xy + vLightMapPlanar.zw;
}
