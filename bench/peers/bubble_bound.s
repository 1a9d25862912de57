int result;
int a[3000];

// bubble.s with the inner loop's bound written as an expression.
void main()
{
    int i, j, t, n, seed;
    seed = 42;
    n = 3000;
    for (i = 0; i < n; i++)
    {
        seed = (seed * 75 + 74) % 65537;
        a[i] = seed;
    }
    for (i = 0; i < n - 1; i++)
    {
        for (j = 0; j < n - 1 - i; j++)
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
