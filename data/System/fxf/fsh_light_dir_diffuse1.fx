// Directional light 1: its ambient and its colour by the angle to its direction
// (vLightDirDirection1, towards the light) are added to the sum. The file is named after its
// fragment: a linked program takes the constants of the files of its fragments.

float4 vLightDirDirection1;
float4 vLightDirColor1;
float4 vLightDirAmbient1;

void fsh_light_dir_diffuse1(float3 normal : r_normal, inout float4 light : r_light)
{
    light.rgb += vLightDirAmbient1.rgb + vLightDirColor1.rgb * saturate(dot(normal, vLightDirDirection1.xyz));
}
