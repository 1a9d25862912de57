// The colour turned towards gray by vGrayscaleFactors.x. The file is named after its fragment: a
// linked program takes the constants of the files of its fragments.

float4 vGrayscaleFactors;

void fsh_grayscale(inout float4 color : COLOR0)
{
    float gray = dot(color.rgb, float3(0.299, 0.587, 0.114));
    color.rgb = lerp(color.rgb, float3(gray, gray, gray), vGrayscaleFactors.x);
}
