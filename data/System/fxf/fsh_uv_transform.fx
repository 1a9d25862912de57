// The first coordinate set through mTexTransform, moved by vTexUvTrans. The file is named after
// its fragment: a linked program takes the constants of the files of its fragments.

float4x4 mTexTransform;
float4 vTexUvTrans;

void fsh_uv_transform(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0)
{
    ouv = mul(float4(uv, 1.0, 0.0), mTexTransform).xy + vTexUvTrans.xy;
}
