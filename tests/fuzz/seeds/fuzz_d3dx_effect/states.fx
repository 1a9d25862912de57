technique t { pass p { ZEnable = true; SrcBlend = SrcAlpha; CullMode = none; } }
