int result;
int a[3000];

void main()
{
    int i, j, t, n, seed;
    seed = 42;
    for (i = 0; i < 3000; i++)
    {
        seed = (seed * 75 + 74) % 65537;
        a[i] = seed;
    }
    for (i = 0; i < 2999; i++)
    {
        n = 2999 - i;
        for (j = 0; j < n; j++)
        {
            if (a[j] > a[j + 1])
            {
                t = a[j];
                a[j] = a[j + 1];
                a[j + 1] = t;
            }
        }
    }
    result = a[0] + a[1500] * 2 + a[2999] * 3;
}
