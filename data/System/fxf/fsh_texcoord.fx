// The texture coordinates passed on. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

void fsh_texcoord(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0)
{
    ouv = uv;
}
