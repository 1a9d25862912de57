// The first coordinate set passed on. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

void fsh_uv(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0)
{
    ouv = uv;
}
