// Into the shadow map: the screen position of the light's view and its depth in the second
// coordinate set; the alpha is the draw's transparency. The file is named after its fragment: a
// linked program takes the constants of the files of its fragments.

float4x4 mViewProjTranspose;
float4 vTransparent;

void fsh_toshadowmap(float4 world : r_worldpos, float3 normal : r_normal, out float4 pos : POSITION,
    out float4 color : COLOR0, out float2 depth : TEXCOORD1)
{
    pos = mul(world, mViewProjTranspose);
    depth = float2(pos.z / max(pos.w, 0.0001), 0.0);
    color = float4(normal * 0.5 + 0.5, vTransparent.x);
}
