// Directional light 0: its ambient and its colour by the angle to its direction
// (vLightDirDirection0, towards the light) are added to the sum. The file is named after its
// fragment: a linked program takes the constants of the files of its fragments.

float4 vLightDirDirection0;
float4 vLightDirColor0;
float4 vLightDirAmbient0;

void fsh_light_dir_diffuse0(float3 normal : r_normal, inout float4 light : r_light)
{
    light.rgb += vLightDirAmbient0.rgb + vLightDirColor0.rgb * saturate(dot(normal, vLightDirDirection0.xyz));
}
