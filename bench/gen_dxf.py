#!/usr/bin/env python3
"""Writes an ASCII DXF (R2000) with N entities: gen_dxf.py ENTITIES OUT.

The entities cycle through LINE, CIRCLE, ARC, LWPOLYLINE (4 vertices) and TEXT on a grid, so
every kind the DXF reader draws is exercised in equal parts."""
import sys


def entity(i: int) -> str:
    x, y = (i % 400) * 5.0, (i // 400) * 5.0
    kind = i % 5
    if kind == 0:
        return f"0\nLINE\n8\n0\n10\n{x}\n20\n{y}\n30\n0\n11\n{x + 4}\n21\n{y + 3}\n31\n0\n"
    if kind == 1:
        return f"0\nCIRCLE\n8\n0\n10\n{x + 2}\n20\n{y + 2}\n30\n0\n40\n1.5\n"
    if kind == 2:
        return f"0\nARC\n8\n0\n10\n{x + 2}\n20\n{y + 2}\n30\n0\n40\n2\n50\n30\n51\n240\n"
    if kind == 3:
        points = "".join(f"10\n{x + dx}\n20\n{y + dy}\n" for dx, dy in ((0, 0), (4, 0), (4, 4), (0, 4)))
        return f"0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n{points}"
    return f"0\nTEXT\n8\n0\n10\n{x}\n20\n{y}\n30\n0\n40\n1.2\n1\nT{i}\n"


def main() -> None:
    count = int(sys.argv[1])
    with open(sys.argv[2], "w", encoding="ascii", newline="\n") as out:
        out.write("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1252\n"
                  "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
        for i in range(count):
            out.write(entity(i))
        out.write("0\nENDSEC\n0\nEOF\n")


if __name__ == "__main__":
    main()
