#!/usr/bin/env python3
# Writes the listings of the path markers (data/Sources/arrow and
# data/Sources/selectors): flat hexagonal plates and a ring, one colour each;
# scripts/make_meshes.sh builds them. Run from the repository root.
import math, sys
def plate(name, radius, colour, height, ring=None):
    # A flat hexagonal plate facing up (or a ring when ring is the inner
    # radius), its corners at the hex's corners.
    verts=[]; tris=[]
    def v(x,y,z,u,w):
        verts.append("v 0 %g %g %g 0 1 0 %s %g %g" % (round(x,6), round(y,6), round(z,6), colour, u, w))
        return len(verts)-1
    angles=[math.radians(60*k) for k in range(6)]
    if ring is None:
        c=v(0,height,0,0.5,0.5)
        ps=[v(radius*math.cos(a),height,radius*math.sin(a),0.5+0.5*math.cos(a),0.5+0.5*math.sin(a)) for a in angles]
        for k in range(6):
            tris.append((c, ps[(k+1)%6], ps[k]))
    else:
        outer=[v(radius*math.cos(a),height,radius*math.sin(a),0.5+0.5*math.cos(a),0.5+0.5*math.sin(a)) for a in angles]
        inner=[v(ring*math.cos(a),height,ring*math.sin(a),0.5+0.5*ring/radius*math.cos(a),0.5+0.5*ring/radius*math.sin(a)) for a in angles]
        for k in range(6):
            n=(k+1)%6
            tris.append((inner[k], outer[n], outer[k]))
            tris.append((inner[k], inner[n], outer[n]))
    r=radius
    lines=["chunk 1","meshes 1","mesh",
        "record 0 vertices %d triangles %d words 0 0 pivot 0 0 0 second 0 0 0 max %g %g %g min %g %g %g radius %g word 0 attributes 4"
        % (len(verts), len(tris), r, height, r, -r, height, -r, round(math.hypot(r,height),6)),
        'attr "name" "%s"' % name, 'attr "materials_num" "1"', 'attr "material0_triangles_num" "%d"' % len(tris),
        'attr "material0_diffuse" "checker.t"']
    lines+=verts
    lines+=["tri %d %d %d" % t for t in tris]
    return "\n".join(lines)+"\n"
out={
 "data/Sources/arrow/cursor_step.g.txt": plate("cursor_step",0.45,"ff40d040",0.0),
 "data/Sources/arrow/cursor_step_enemy.g.txt": plate("cursor_step_enemy",0.45,"ffe04030",0.0),
 "data/Sources/arrow/cursor_step_next.g.txt": plate("cursor_step_next",0.35,"ffe0d040",0.0),
 "data/Sources/arrow/arena_move_point.g.txt": plate("arena_move_point",0.55,"ff40d040",0.0),
 "data/Sources/arrow/arena_move_point_enemy.g.txt": plate("arena_move_point_enemy",0.55,"ffe04030",0.0),
 "data/Sources/arrow/arena_move_point_end.g.txt": plate("arena_move_point_end",0.55,"ffe0d040",0.0),
 "data/Sources/selectors/select_map_enemy.g.txt": plate("select_map_enemy",1.2,"ffe02020",0.0,ring=0.9),
}
for p,t in out.items():
    open(p,"w").write(t)
