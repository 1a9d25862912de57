// The screen position (mViewProjTranspose) and the colour of the light sum. The file is named
// after its fragment: a linked program takes the constants of the files of its fragments.

float4x4 mViewProjTranspose;

void fsh_final(float4 world : r_worldpos, float4 light : r_light, out float4 pos : POSITION, out float4 color : COLOR0)
{
    pos = mul(world, mViewProjTranspose);
    color = light;
}
