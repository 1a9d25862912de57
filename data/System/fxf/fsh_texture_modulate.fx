// The texture of stage 0 times the colour. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

sampler2D sStage0 : register(s0);

void fsh_texture_modulate(float2 uv : TEXCOORD0, float4 color : COLOR0, out float4 ocolor : COLOR0)
{
    ocolor = tex2D(sStage0, uv) * color;
}
