// The light sum set to full white. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

void fsh_diffuseone(out float4 light : r_light)
{
    light = float4(1.0, 1.0, 1.0, 1.0);
}
