// The screen position and the colour of a dying unit: the light sum, its
// alpha fading where the face turns from the viewer. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

float4x4 mViewProjTranspose;
float4x4 mViewTranspose;

void fsh_finaldeath(float4 world : r_worldpos, float3 normal : r_normal, float4 light : r_light,
    out float4 pos : POSITION, out float4 color : COLOR0)
{
    pos = mul(world, mViewProjTranspose);
    color = float4(light.rgb, light.a * abs(mul(normal, (float3x3)mViewTranspose).z));
}
