#!/usr/bin/env python3
"""Writes the manual page of timing-adjust with help2man: the page of the
command's own --help, plus a SUBCOMMANDS section made of every subcommand's
--help (found by walking the "Subcommands:" lists) and a JSON OUTPUT section.

Usage: man_page.py PROGRAM HELP2MAN OUTPUT SCHEMA_VERSION SCHEMA_FILE_NAME
"""
import os
import subprocess
import sys
import tempfile

# CLI11 prints an option's name in the first 30 columns and its description
# from column 30, or on the following lines indented to it when the name is
# longer.
DESCRIPTION_COLUMN = 30


def help_of(program, words):
    run = subprocess.run([program, *words, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         check=True, text=True)
    return run.stdout


def roff_text(text):
    """Text as roff reads it literally: backslashes escaped, no line taken
    as a request."""
    text = text.replace("\\", "\\e")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def roff_name(text):
    """An option or argument name: minus signs rather than hyphens, so that
    what is copied from the page can be typed."""
    return roff_text(text).replace("-", "\\-")


def parse_help(text):
    """(description lines, usage line, [(heading, [(name, description)])])."""
    description, usage, sections = [], "", []
    for line in text.splitlines():
        if not line.strip():
            continue
        if line.startswith("Usage: "):
            usage = line[len("Usage: "):]
        elif not line.startswith(" ") and line.endswith(":"):
            sections.append((line[:-1], []))
        elif not sections:
            description.append(line)
        elif line.startswith(" " * DESCRIPTION_COLUMN) and sections[-1][1]:
            name, words = sections[-1][1][-1]
            sections[-1][1][-1] = (name, (words + " " + line.strip()).strip())
        elif len(line) > DESCRIPTION_COLUMN and line[DESCRIPTION_COLUMN - 1] == " ":
            sections[-1][1].append((line[:DESCRIPTION_COLUMN].strip(), line[DESCRIPTION_COLUMN:].strip()))
        else:
            sections[-1][1].append((line.strip(), ""))
    return description, usage, sections


def subcommand_section(program, words, out):
    """The page's part for one subcommand, then for the subcommands under it."""
    description, usage, sections = parse_help(help_of(program, words))
    out.append('.SS "%s"' % roff_name(" ".join(["timing-adjust", *words])))
    out.extend(roff_text(line) for line in description)
    out.append(".PP")
    out.append("\\fBUsage:\\fR " + roff_name(usage))
    below = []
    for heading, entries in sections:
        out.append(".PP")
        out.append("\\fI%s:\\fR" % roff_text(heading))
        for name, text in entries:
            out.append(".TP")
            out.append("\\fB%s\\fR" % roff_name(name))
            out.append(roff_text(text))
            if heading == "Subcommands":
                below.append([*words, name])
    for sub in below:
        subcommand_section(program, sub, out)


def include_file(program, schema_version, schema_file_name):
    _, _, sections = parse_help(help_of(program, []))
    out = ["[SUBCOMMANDS]"]
    for heading, entries in sections:
        if heading == "Subcommands":
            for name, _ in entries:
                subcommand_section(program, [name], out)
    out += [
        "[JSON OUTPUT]",
        "With \\fB\\-\\-json\\fR, \\fBengine\\fR and \\fBdp\\fR print JSON objects whose",
        '\\fB"schema"\\fR field gives their version, %s today.' % roff_text(schema_version),
        "A field added raises the minor number; a field renamed, removed, or given",
        "another type or meaning raises the major number.",
        "The JSON Schema (draft 7) of every object the command prints is installed as",
        ".IR share/timing-adjust/%s" % roff_text(schema_file_name),
        "under the installation prefix.",
    ]
    return "\n".join(out) + "\n"


def main():
    program, help2man, output, schema_version, schema_file_name = sys.argv[1:]
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    with tempfile.NamedTemporaryFile("w", suffix=".h2m", dir=os.path.dirname(output) or ".",
                                     delete=False) as include:
        include.write(include_file(program, schema_version, schema_file_name))
    page = output + ".tmp"
    try:
        subprocess.run([help2man, "--no-info", "--section=1", "--no-discard-stderr",
                        "--name=timing adjustment of the print engine and the document processor from scanned charts",
                        "--include=" + include.name, "--output=" + page, program], check=True)
        os.replace(page, output)
    finally:
        os.unlink(include.name)
        # A page help2man left half written never stands in for the last good one.
        if os.path.exists(page):
            os.unlink(page)


if __name__ == "__main__":
    main()
