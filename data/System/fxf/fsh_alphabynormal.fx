// The alpha of the light sum: how squarely the face looks at the viewer
// (the normal in view space through mViewTranspose). The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

float4x4 mViewTranspose;

void fsh_alphabynormal(float3 normal : r_normal, inout float4 light : r_light)
{
    light.a *= abs(mul(normal, (float3x3)mViewTranspose).z);
}
