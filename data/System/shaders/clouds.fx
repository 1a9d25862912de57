// The cloud disc: mWVPTranspose places it under the camera at its height;
// the texture coordinate comes from the world planes vCloudsMapU and
// vCloudsMapV applied to the disc's own position, the vertex alpha fades the
// rim.

float4x4 mWVPTranspose;
float4 vCloudsMapU;
float4 vCloudsMapV;

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(float3 pos : POSITION, float4 colour : COLOR0)
{
    VS_OUTPUT output;
    float4 local = float4(pos, 1.0);
    output.pos = mul(local, mWVPTranspose);
    output.colour = colour;
    output.uv = float2(dot(local, vCloudsMapU), dot(local, vCloudsMapV));
    return output;
}
