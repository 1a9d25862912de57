float4 v : register(c3) : SEM = {1,2,3,4};
struct S { float4 a : COLOR; };
float4 f(S s) : COLOR { return s.a * v; }
technique { pass { PixelShader = compile ps_2_0 f(); } }
