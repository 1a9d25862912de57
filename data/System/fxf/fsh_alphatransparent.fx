// The alpha of the light sum times the draw's transparency. The file is named after its fragment:
// a linked program takes the constants of the files of its fragments.

float4 vTransparent;

void fsh_alphatransparent(inout float4 light : r_light)
{
    light.a *= vTransparent.x;
}
