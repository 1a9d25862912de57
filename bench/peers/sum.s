int result;

void main()
{
    int i;
    result = 0;
    for (i = 1; i <= 10000000; i++)
        result = result + i;
}
