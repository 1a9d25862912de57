material e diffuse 1,2,3; material "f" { { specular_enable; } power 2.5; }
