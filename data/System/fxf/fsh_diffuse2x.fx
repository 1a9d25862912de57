// The light sum halved, for textures drawn doubled. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

void fsh_diffuse2x(inout float4 light : r_light)
{
    light.rgb *= 0.5;
}
