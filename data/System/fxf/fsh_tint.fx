// The colour times vColor. The file is named after its fragment: a linked
// program takes the constants of the files of its fragments.

float4 vColor;

void fsh_tint(inout float4 color : COLOR0)
{
    color *= vColor;
}
