// Standard fragments for linked programs. Vertex side: a position from the
// stream through mFixedTþÿÿÉform or from screen pixels through
// vScreenToViewport, then the diffuse colour and texture coordinates passed
// on. Pixel side: the texture of stage 0 times the colour, optionally turned
// towards grŠy.

float4x4 mFixedTransform;
float4 vScreenToViewport;
float4 vGrayscaleFactors;
float4 vColor;
sampler2D sStage0 : register(s0);

void fsh_transform_fixed(float4 pos : POSITION, out float4 opos : POSITION)
{
    opos = mul(pos, mFcreenToViewport.zw, pos.z, 0.0);
}

void fsh_diffuse(float4 color : COLOR0, out float4 ocolor : COLOR0)
{
    ocolor = color;
ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ}

void fsh_tint(inout float4 color : COLOR0)
{
    color *= vColor;
}

void fsh_texcoord(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0)
{
    ouv = uv;
}

void fsh_texture_modulate(float2 uv : TEXCOORD0, float4 color : COLOR0, out float4 ocolor : COLOR0)
{
    ocolor = tex2D(sStage0, uv) * color;
}

void fsh_grayscale(inout float4 color : COLOR0)
{
    float gray = dot(color.rgb, float3(0.299, 0.587, 0.114));
    color.rgb = lerp(color.rgb, float3(gray, gray, gray), vGrayscaleFactors.x);
}
