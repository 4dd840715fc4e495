#!/usr/bin/env python3
"""Writes the sample texts in samples/ (checked in; run again to change them).

Each sample shows something the filters meet in real files: Windows-1252 text with accents,
curly quotes, the euro sign and tabs; UTF-8 text (read as 8-bit text it turns into several
characters per letter); LF and CR LF line ends; and one text longer than one 65,536-character chunk.
"""
import os
import random

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")

MENU = """Caf\u00e9 Brindlecote \u2013 Today\u2019s Menu
=====================================

Starters
\tSoupe \u00e0 l\u2019oignon gratin\u00e9e\t\t\u20ac6.50
\tCr\u00e8me br\u00fbl\u00e9e (for the brave)\t\u20ac5.90
\tSm\u00f6rg\u00e5sbord platter\t\t\u20ac12.00

Mains
\tPa\u00eblla Valenciana\t\t\u20ac16.80
\tK\u00e4sesp\u00e4tzle with caramelised onions\t\u20ac13.40
\tCroque-monsieur \u201cmaison\u201d\t\t\u20ac9.20

Our chef says: \u201cGood food needs no na\u00efve d\u00e9cor \u2014 just fresh ingredients.\u201d
Prices include VAT. \u00a9 Brindlecote Caf\u00e9 \u2122
"""

TRAVEL = """Travel notes \U0001F30D \u2014 week one

Day 1: Arrived in K\u00f8benhavn. Coffee \u2615 at Nyhavn, 45 kr.
Day 2: Train to Malm\u00f6 over the \u00d8resund bridge \U0001F309.
Day 3: Read \u201cThe Na\u00efve and the Sentimental Novelist\u201d on the ferry.
Day 4: Greek friends taught me \u0395\u03c5\u03c7\u03b1\u03c1\u03b9\u03c3\u03c4\u03ce (thank you) \U0001F60A
Day 5: Rain \u2602\ufe0f \u2013 museum day. Tickets: \u20ac18 \u00d7 2.
Day 6: Z\u00fcrich \u2192 Gen\u00e8ve, 2\u00bd hours.
Day 7: Home. \u2764\ufe0f
"""

LETTER = """Dear Ms. O\u2019Connor,

Thank you for your letter of 3 March. We have received the r\u00e9sum\u00e9s of
Jos\u00e9 N\u00fa\u00f1ez, Fran\u00e7oise Lef\u00e8vre and Bj\u00f6rn \u00c5str\u00f6m.
Interviews are planned for 14:00\u201316:00 in room 4\u00b7B.

Kind regards,
\tThe Brindlecote team
"""

WORDS = ("the quick brown fox jumps over lazy dog report summary figure table na\u00efve "
         "caf\u00e9 d\u00e9j\u00e0 vu \u00fcber \u201cquoted\u201d \u2018single\u2019 \u20ac100 "
         "\u2013 \u2014 \u2026 \u00bd \u00b0C \u00c5ngstr\u00f6m").split()


def write(name, text, encoding, newline):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(text.replace("\n", newline).encode(encoding))


def long_report():
    rng = random.Random(2021)
    lines = ["Quarterly report (long sample: more than one 65,536-character chunk)", ""]
    size = 0
    section = 1
    while size < 90000:
        lines.append("Section %d" % section)
        for _ in range(12):
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(8, 16)))
            if rng.random() < 0.2:
                line = "\t" + line
            lines.append(line.capitalize() + ".")
            size += len(line) + 3
        lines.append("")
        section += 1
    return "\n".join(lines) + "\n"


def main():
    os.makedirs(HERE, exist_ok=True)
    write("cafe-menu-windows-1252.txt", MENU, "cp1252", "\r\n")
    write("travel-notes-utf-8.txt", TRAVEL, "utf-8", "\n")
    write("letter-windows-1252-lf.txt", LETTER, "cp1252", "\n")
    write("long-report-windows-1252.txt", long_report(), "cp1252", "\r\n")


if __name__ == "__main__":
    main()
