// Vertices given in screen pixels: position (x, y, z, reciprocal w), then by
// the defines a diffuse colour (COLOR), a first (TEXTURE) and a second
// (TEXTURE2) texture coordinate pair. vScreenToViewport maps a pixel to clip
// space of the viewport: x' = x * s.x + s.z, y' = y * s.y + s.w.

float4 vScreenToViewport;

struct VS_INPUT
{
    float4 pos : POSITION;
#ifdef COLOR
    float4 color : COLOR0;
#endif
#ifdef TEXTURE
    float2 uv : TEXCOORD0;
#endif
#ifdef TEXTURE2
    float2 uv2 : TEXCOORD1;
#endif
};

struct VS_OUTPUT
{
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float2 uv2 : TEXCOORD1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
    VS_OUTPUT output;
    float w = input.pos.w != 0.0 ? 1.0 / input.pos.w : 1.0;
    float2 clip = input.pos.xy * vScreenToViewport.xy + vScreenToViewport.zw;
    output.pos = float4(clip, input.pos.z, 1.0) * w;
#ifdef COLOR
    output.color = input.color;
#else
    output.color = float4(1.0, 1.0, 1.0, 1.0);
#endif
#ifdef TEXTURE
    output.uv = input.uv;
#else
    output.uv = float2(0.0, 0.0);
#endif
#ifdef TEXTURE2
    output.uv2 = input.uv2;
#else
    output.uv2 = output.uv;
#endif
    return output;
}
