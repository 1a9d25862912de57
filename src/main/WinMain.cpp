// The program's entry point. Start-up, the main loop and shutdown grow here.
int main()
{
    return 0;
}
