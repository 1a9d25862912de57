int result;
int primes[300];
int seg[4096];

void main()
{
    int i, j, p, np, low, size, count, k, start;
    np = 0;
    for (i = 2; i < 1415; i++)
    {
        if (seg[i] == 0)
        {
            primes[np] = i;
            np++;
            j = i * i;
            while (j < 1415)
            {
                seg[j] = 1;
                j = j + i;
            }
        }
    }
    count = 0;
    low = 0;
    while (low < 2000000)
    {
        size = 2000000 - low;
        if (size > 4096)
            size = 4096;
        for (i = 0; i < 4096; i++)
            seg[i] = 0;
        for (k = 0; k < np; k++)
        {
            p = primes[k];
            start = p * p;
            if (start < low)
                start = ((low + p - 1) / p) * p;
            j = start - low;
            while (j < size)
            {
                seg[j] = 1;
                j = j + p;
            }
        }
        for (i = 0; i < size; i++)
        {
            if (seg[i] == 0)
                count++;
        }
        low = low + 4096;
    }
    result = count - 2;
}
