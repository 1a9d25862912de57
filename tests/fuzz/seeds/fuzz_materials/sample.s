// MATERIALS DESCRIPTION file
material "default"
{
diffuse 255,255,255;
specular 0,0,0;
ambient 255,255,255;
emissive 0,0,0;
power 0.000000;
}
material "stone"
{
diffuse 160,150,140;
specular 40,40,40;
ambient 120,115,110;
emissive 0,0,0;
power 8.000000;
}
material "gold"
{
diffuse 255,200,60;
specular 255,240,180;
ambient 140,110,30;
emissive 0,0,0;
power 32.000000;
specular_enable;
}
material "ember"
{
diffuse 200,60,20;
specular 0,0,0;
ambient 80,20,10;
emissive 90,30,0;
power 0.000000;
}
