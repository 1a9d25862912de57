int result;

void main()
{
    int i;
    result = 0;
    for (i = 0; i < 1000000; i++)
        result = result + Abs(-i);
}
