#!/usr/bin/env python3
"""Writes a synthetic JYN design of a given number of types.

Usage: gen_design.py TYPES OUT.jyn [PACKAGES [SHAPE]]

The design has the shape of a large real one: packages of about a hundred
types (every fourth one a sub-package of the one before, every tenth one
marked "pack,XML"), classes of about ten members (a tenth of the members
with parameters), chains of three classes that extend one another, one
interface per package, and a shared package "api" at the end whose
interfaces many classes offer.  Names are unique over the whole design, so
that the schema step meets no complexType twice.

With PACKAGES the design has that many packages instead, each of about
TYPES / PACKAGES types: the number of XML packages then stays the same
as the design grows, and so does the schema step's share of each type
(it walks every class once per XML package).

SHAPE (default "default") changes one trait of that design:
  chain   every class extends the one before it, across packages, so that
          all classes stand in one inheritance chain; only the chain's
          root offers an interface (one the whole chain then writes), since
          offers along the chain would make the output grow with the
          square of its length
  offers  the shared package holds 50 interfaces and every class offers
          all of them and extends none (so that each offer is written once
          a class)
  xml     every package but the sub-packages is marked "pack,XML" (a
          schema holds its sub-packages' classes, and a class may stand in
          one schema only)
"""
import sys

TYPES_PER_PACKAGE = 100
SHAPES = ("default", "chain", "offers", "xml")
MANY_OFFERS = 50
RULE = "-  ---------------------------  "


def package_name(k):
    if k % 4 == 3:
        return "p%d.sub%d" % (k - 1, k)
    return "p%d" % k


def class_entry(out, i, pack, first_in_package, own_face, shape, previous):
    out.append(RULE + "C_T%d" % i)
    if shape == "chain":
        if previous is not None:
            out.append("   extends C_T%d" % previous)
        if previous is None:
            out.append("   offers I_api.Api0")
    else:
        if i % 3 != 0 and not first_in_package and shape != "offers":
            out.append("   extends C_T%d" % (i - 1))
        if shape == "offers":
            for j in range(MANY_OFFERS):
                out.append("   offers I_api.Api%d" % j)
        elif i % 5 == 0:
            out.append("   offers I_api.Api%d" % (i % 10))
        if i % 20 == 1 and shape != "offers":
            out.append("   offers I_%s.%s" % (pack, own_face))
    out.append("   a%d  p int32 = 0" % i)
    out.append("   b%d  p string" % i)
    out.append("   c%d  p float64[1..]" % i)
    out.append("   d%d  m" % i)
    out.append("   e%d  m int64" % i)
    out.append("   f%d  p Customer" % i)
    out.append("   g%d  m boolean" % i)
    if i % 2 == 0:
        out.append("   constructor  c (")
        out.append("      1, int32 g%d" % i)
        out.append("      )")
    else:
        out.append("   h%d  m uint8" % i)
    out.append("   k%d  m int32(" % i)
    out.append("      1, int32 first")
    out.append("      3, string second")
    out.append("      )")
    out.append("   z%d  m string" % i)
    out.append("")


def interface_entry(out, name, members):
    out.append(RULE + "I_" + name)
    out.append("   // synthetic interface")
    for j in range(members):
        if j == 1:
            out.append("   constructor  c (")
            out.append("      1, string n%s" % name)
            out.append("      )")
        elif j % 5 == 3:
            out.append("   w%d%s  m float64(" % (j, name))
            out.append("      1, float64 rate")
            out.append("      )")
        else:
            out.append("   v%d%s  p string" % (j, name))
    out.append("")
    out.append("")


def main():
    if len(sys.argv) not in (3, 4, 5):
        sys.exit(__doc__)
    types = int(sys.argv[1])
    per_package = TYPES_PER_PACKAGE
    if len(sys.argv) >= 4:
        per_package = max(1, (types - 10) // int(sys.argv[3]))
    shape = sys.argv[4] if len(sys.argv) == 5 else "default"
    if shape not in SHAPES:
        sys.exit("unknown shape %s: one of %s" % (shape, ", ".join(SHAPES)))
    out = ["Synthetic design of %d types" % types, "",
           "-  Classes not specified here:", "   {",
           "   lib.people.Customer", "   | lib.docs.Document", "   }", ""]
    packages = max(1, (types - 10) // per_package)
    i = 0
    previous = None  # the class written last
    for k in range(packages):
        pack = package_name(k)
        xml = k % 10 == 0 or (shape == "xml" and k % 4 != 3)
        out.append("-  %s %s" % ("pack,XML" if xml else "pack", pack))
        out.append("")
        face = "F%d" % k
        last = types - 11 if k == packages - 1 else i + per_package - 1
        first = True
        while i < last:
            class_entry(out, i, pack, first, face, shape, previous)
            previous = i
            first = False
            i += 1
        interface_entry(out, face, 10)
        i += 1
    out.append("-  pack api")
    out.append("")
    for j in range(MANY_OFFERS if shape == "offers" else 10):
        interface_entry(out, "Api%d" % j, 4)
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
