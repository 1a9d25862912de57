float4 vCamPos;
float4 vColor;   // vCamPos again: vCamPos
float4 vcampos;
float4x4 mWorldArrayTranspose[72];
float4x4 mWorld;
float4 ps_main() : COLOR { return vColor*vCamPos+mWorld[0]; }
