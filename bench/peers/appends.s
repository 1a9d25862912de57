string text;

void main()
{
    int i;
    text = "";
    for (i = 0; i < 100000; i++)
        text = text + "x";
}
