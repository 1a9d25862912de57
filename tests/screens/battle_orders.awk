# The next order of a hand on the arena field, for the window walks: reads
# the arena's hexes ("hex N X Y FLAGS NEIGHBOURS" lines of "zptool screens
# rect ArenaInterface hexes") and decides from the game's last wait line
# (-v wait="Arena waits for 'NAME' at hex H with N action points, M move
# points; field
# NAME:SIDE:HEX:HP/MAX ..."). Prints "ORDER HEX X Y": potion (a damaged
# unit of the acting side), skill (the first skill on the nearest enemy),
# strike (an enemy next to a fighter, or any enemy for a shooter), move (a
# free hex on the way to the nearest enemy), or "end - 0 0" when nothing is
# left. -v potion=1 / skill=1: that order was given already; -v shooters=
# and -v casters= name the units that shoot and that cast, comma-separated,
# -v shoot_range= and -v skill_range= how far (in hexes) they reach; -v
# hold=1: only the potion and the skill (the units wait for the enemy to
# come).
# Hexes under the HUD (the bottom panels, the button column, the action
# bar) are not clicked.
function clickable(h)
{
    if (!(h in X))
        return 0
    return Y[h] > 200 && Y[h] < 800 && !(X[h] > 1020 && Y[h] > 680) && !(X[h] > 1160 && Y[h] < 480)
}
# A "0x..." number (plain awk has no hexadecimal).
function hexnum(text,    i, v)
{
    v = 0
    text = tolower(substr(text, 3))
    for (i = 1; i <= length(text); ++i)
        v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return v
}
# Blocked ground or no field at all (node bits 0 and 8).
function blocked(h)
{
    return flags[h] % 2 == 1 || int(flags[h] / 256) % 2 == 1
}
function listed(list, name,    n, i, parts)
{
    n = split(list, parts, ",")
    for (i = 1; i <= n; ++i)
        if (parts[i] == name)
            return 1
    return 0
}
# Breadth first from START over the hexes on the screen (only free ones when
# FREE): STEPS[h] the number of steps, BACK[h] the hex before h on the way.
function steps_from(start, free, steps, back,    queue, first, last, c, k, j, m, ns)
{
    steps[start] = 0
    queue[1] = start
    first = 1
    last = 1
    while (first <= last)
    {
        c = queue[first++]
        k = split(near[c], ns, ",")
        for (j = 1; j <= k; ++j)
        {
            m = ns[j] + 0
            if (!(m in X) || (m in steps) || (free && (blocked(m) || (m in taken))))
                continue
            steps[m] = steps[c] + 1
            back[m] = c
            queue[++last] = m
        }
    }
}
function order(what, h)
{
    printf "%s %d %d %d\n", what, h, X[h], Y[h]
    done = 1
    exit
}
$1 == "hex" {
    X[$2] = $3
    Y[$2] = $4
    flags[$2] = hexnum($5)
    near[$2] = $6
    next
}
END {
    if (done)
        exit
    if (!match(wait, /'[^']*' at hex [0-9]+ with -?[0-9]+ action points, -?[0-9]+ move points; field/))
    {
        print "end - 0 0"
        exit
    }
    split(substr(wait, RSTART, RLENGTH), head, " ")
    active = head[1]
    gsub(/'/, "", active)
    at = head[4] + 0
    ap = head[6] + 0
    mp = head[9] + 0
    rest = substr(wait, RSTART + RLENGTH)
    n = split(rest, fighters, " ")
    side = ""
    for (i = 1; i <= n; ++i)
    {
        split(fighters[i], f, ":")
        split(f[4], hp, "/")
        if (f[1] == active)
            side = f[2]
    }
    enemies = 0
    for (i = 1; i <= n; ++i)
    {
        split(fighters[i], f, ":")
        split(f[4], hp, "/")
        if (hp[1] + 0 <= 0)
            continue
        taken[f[3] + 0] = 1
        if (f[2] != side)
            enemy[++enemies] = f[3] + 0
        else if (!potion && hp[1] + 0 < hp[2] && clickable(f[3] + 0))
            hurt = f[3] + 0
    }
    if (!enemies)
    {
        print "end - 0 0"
        exit
    }
    if (hurt != "")
        order("potion", hurt)

    # The ways from the acting unit over free hexes, and the hex distances
    # whatever stands between.
    steps_from(at, 1, dist, from)
    steps_from(at, 0, span, via)
    # The nearest enemy: the fewest steps to a free hex beside it.
    best = -1
    for (e = 1; e <= enemies; ++e)
    {
        k = split(near[enemy[e]], ns, ",")
        for (j = 1; j <= k; ++j)
        {
            m = ns[j] + 0
            if (m == at)
                d = 0
            else if (m in dist)
                d = dist[m]
            else
                continue
            if (best < 0 || d < best)
            {
                best = d
                target = enemy[e]
                stand = m
            }
        }
    }
    if (best < 0)
    {
        # No way to any enemy: the first clickable one.
        for (e = 1; e <= enemies; ++e)
            if (clickable(enemy[e]))
            {
                target = enemy[e]
                break
            }
    }
    caster = !skill && listed(casters, active)
    if (caster && clickable(target) && span[target] <= skill_range)
        order("skill", target)
    if ((best == 0 || (!hold && listed(shooters, active) && span[target] <= shoot_range)) && clickable(target))
        order("strike", target)
    # The caster walks up until its skill reaches; the others hold.
    if (best > 0 && mp > 0 && (!hold || caster))
    {
        # As far along the way as the move points allow.
        steps = mp
        h = stand
        while (dist[h] > steps)
            h = from[h]
        while (h != at && !clickable(h))
            h = from[h]
        if (h != at)
            order("move", h)
    }
    print "end - 0 0"
}
