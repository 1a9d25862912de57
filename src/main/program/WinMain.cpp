// The program's entry point.

#include "main/zp_startup.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
