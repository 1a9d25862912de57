// The screen position and the shadow-map coordinates (mShadowTranspose) in
// the second coordinate set. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

float4x4 mViewProjTranspose;
float4x4 mShadowTranspose;

void fsh_shadowmap(float4 world : r_worldpos, float4 light : r_light, out float4 pos : POSITION,
    out float4 color : COLOR0, out float4 shadow : TEXCOORD1)
{
    pos = mul(world, mViewProjTranspose);
    shadow = mul(world, mShadowTranspose);
    color = light;
}
