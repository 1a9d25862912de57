// The diffuse colour passed on. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

void fsh_diffuse(float4 color : COLOR0, out float4 ocolor : COLOR0)
{
    ocolor = color;
}
