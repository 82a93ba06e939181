"""Triangle meshes and the DirectX .x text writer used by the model generator.

Coordinates are the renderer's: left-handed, x right, y up, z away from the viewer. A triangle
(a, b, c) faces the side its normal (b - a) x (c - a) points to; that is the side the renderer
draws (front faces are clockwise on screen). Texture v grows downwards in the picture.
"""

import math


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def norm(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n) if n > 0 else (0.0, 0.0, 0.0)


class Material:
    def __init__(self, name, texture, emissive=(0.0, 0.0, 0.0)):
        self.name = name
        self.texture = texture
        self.emissive = emissive


class Mesh:
    """Flat-shaded triangles grouped by material; every triangle owns its three vertices."""

    def __init__(self, name):
        self.name = name
        self.materials = []
        self.positions = []
        self.normals = []
        self.uvs = []
        self.faces = []  # (i0, i1, i2, material index)

    def material(self, name, texture, emissive=(0.0, 0.0, 0.0)):
        self.materials.append(Material(name, texture, emissive))
        return len(self.materials) - 1

    def tri(self, mat, p, uv, normal=None):
        """One triangle; its normal is the geometric one unless given (smooth surfaces)."""
        n = norm(cross(sub(p[1], p[0]), sub(p[2], p[0])))
        if n == (0.0, 0.0, 0.0):
            return
        normals = normal if normal is not None else (n, n, n)
        base = len(self.positions)
        for k in range(3):
            self.positions.append(tuple(float(c) for c in p[k]))
            self.normals.append(norm(normals[k]))
            self.uvs.append((float(uv[k][0]), float(uv[k][1])))
        self.faces.append((base, base + 1, base + 2, mat))

    def quad(self, mat, p, uv, normal=None):
        """Corners in order round the quad, clockwise seen from the side that shows."""
        n0 = None if normal is None else (normal[0], normal[1], normal[2])
        n1 = None if normal is None else (normal[0], normal[2], normal[3])
        self.tri(mat, (p[0], p[1], p[2]), (uv[0], uv[1], uv[2]), n0)
        self.tri(mat, (p[0], p[2], p[3]), (uv[0], uv[2], uv[3]), n1)

    def poly(self, mat, pts, uvs, outward, normals=None):
        """A convex polygon (fan from its first corner) turned to face the outward direction."""
        n = cross(sub(pts[1], pts[0]), sub(pts[2], pts[0]))
        order = list(range(len(pts)))
        if dot(n, outward) < 0:
            order = [0] + order[1:][::-1]
        for k in range(1, len(order) - 1):
            idx = (order[0], order[k], order[k + 1])
            self.tri(mat, tuple(pts[i] for i in idx), tuple(uvs[i] for i in idx),
                     None if normals is None else tuple(normals[i] for i in idx))

    def box(self, mat, lo, hi, uvrect):
        """An axis-aligned box; every side shows the picture rectangle uvrect (u0, v0, u1, v1)."""
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        u0, v0, u1, v1 = uvrect
        uv = ((u0, v1), (u0, v0), (u1, v0), (u1, v1))
        sides = [
            ((x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)),  # front (-z)
            ((x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)),  # back (+z)
            ((x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)),  # left (-x)
            ((x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)),  # right (+x)
            ((x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)),  # top (+y)
            ((x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)),  # bottom (-y)
        ]
        for s in sides:
            self.quad(mat, s, uv)

    def transformed(self, first, fn, normal_fn):
        """Applies fn to the positions and normal_fn to the normals of the vertices from first on."""
        for i in range(first, len(self.positions)):
            self.positions[i] = fn(self.positions[i])
            self.normals[i] = norm(normal_fn(self.normals[i]))


def _f(v):
    s = "%.6f" % v
    return "0.000000" if s == "-0.000000" else s


def write_x(mesh, path):
    """Writes the mesh as a DirectX .x text file (format 0303, 32-bit floats)."""
    out = ["xof 0303txt 0032", ""]
    for m in mesh.materials:
        out.append("Material %s {" % m.name)
        out.append(" 1.000000;1.000000;1.000000;1.000000;;")
        out.append(" 0.000000;")
        out.append(" 0.000000;0.000000;0.000000;;")
        out.append(" %s;%s;%s;;" % tuple(_f(c) for c in m.emissive))
        if m.texture:
            out.append(' TextureFilename { "%s"; }' % m.texture)
        out.append("}")
        out.append("")
    out.append("Frame %s {" % mesh.name)
    out.append(" FrameTransformMatrix {")
    out.append("  1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
               "0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000;;")
    out.append(" }")
    out.append(" Mesh %sMesh {" % mesh.name)

    def listing(items, fmt):
        lines = []
        for i, it in enumerate(items):
            lines.append("  " + fmt(it) + (";" if i == len(items) - 1 else ","))
        return lines

    out.append("  %d;" % len(mesh.positions))
    out += listing(mesh.positions, lambda p: "%s;%s;%s;" % tuple(_f(c) for c in p))
    out.append("  %d;" % len(mesh.faces))
    out += listing(mesh.faces, lambda f: "3;%d,%d,%d;" % (f[0], f[1], f[2]))
    out.append("  MeshNormals {")
    out.append("   %d;" % len(mesh.normals))
    out += listing(mesh.normals, lambda n: "%s;%s;%s;" % tuple(_f(c) for c in n))
    out.append("   %d;" % len(mesh.faces))
    out += listing(mesh.faces, lambda f: "3;%d,%d,%d;" % (f[0], f[1], f[2]))
    out.append("  }")
    out.append("  MeshTextureCoords {")
    out.append("   %d;" % len(mesh.uvs))
    out += listing(mesh.uvs, lambda t: "%s;%s;" % (_f(t[0]), _f(t[1])))
    out.append("  }")
    out.append("  MeshMaterialList {")
    out.append("   %d;" % len(mesh.materials))
    out.append("   %d;" % len(mesh.faces))
    out += listing(mesh.faces, lambda f: "%d" % f[3])
    for m in mesh.materials:
        out.append("   { %s }" % m.name)
    out.append("  }")
    out.append(" }")
    out.append("}")
    with open(path, "w", newline="\n") as fh:
        fh.write("\n".join(out) + "\n")
