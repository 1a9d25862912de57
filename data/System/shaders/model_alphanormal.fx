// Vertex program of the alphabynormal material: the texture coordinates
// and, in the colour's alpha, how squarely the face looks at the camera
// (vHelper is the direction from the camera to the object, mTemp the
// world matrix transposed).

float4x4 mWVPTranspose;
float4x4 mTemp;
float4 vHelper;

struct VS_INPUT
{
    float3 pos : POSITION;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.pos = mul(float4(input.pos, 1.0), mWVPTranspose);
    float3 normal = normalize(mul(input.normal, (float3x3)mTemp));
    output.color = float4(1.0, 1.0, 1.0, abs(dot(normal, vHelper.xyz)));
    output.uv = input.uv;
    return output;
}
