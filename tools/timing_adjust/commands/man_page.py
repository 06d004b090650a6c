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
        "[VALUES]",
        "\\fBengine\\fR prints each adjustment value as a whole number in the machine's unit",
        "(0.1 % for the scales, 0.1 mm for the rest) and beside it in % or mm;",
        "the whole number is what is entered in the matching adjustment item of the machine.",
        ".TP", "\\fBmain_scale\\fR, \\fBsub_scale\\fR",
        "Scale across and along the feed, 0.1 %: positive when the printed chart is shorter than",
        "nominal (the image is to be enlarged), negative when longer.",
        ".TP", "\\fBtiming\\fR",
        "Leading-edge timing, 0.1 mm: positive when the chart's top edge lies nearer the leading",
        "edge of the sheet than nominal (printed early), negative when printed late.",
        ".TP", "\\fBcenter\\fR",
        "Lateral centering, 0.1 mm: positive when the chart's middle lies nearer the rear side",
        "of the sheet than its middle, negative when nearer the front.",
        ".TP", "\\fBangle[0..3]\\fR",
        "Skew of the frame's corners, 0.1 mm over 375 mm; angle[3] is always -angle[0].",
        ".TP", "\\fBmargin[0..3]\\fR",
        "Rear, top, front and bottom margins against the nominal 10 mm, 0.1 mm.",
        ".PP",
        "\\fBdp\\fR compares a reference chart, a scan whose placement is taken as right (the",
        "chart read from the platen glass), with a target chart, the same chart read through the",
        "document processor (DP, the automatic document feeder), and prints the three corrections",
        "in steps of the DP's adjustment items, with what they come to in % and mm.",
        "The step sizes are the machine's one-step data, given with \\fB\\-\\-steps\\fR",
        "(default 1000,4233,4233: 0.01 %, 0.04233 mm, 0.04233 mm).",
        "sub_scale is positive when the target's top-to-bottom distance is shorter than the",
        "reference's; timing when the target's top lies later along the feed; center when the",
        "target's middle lies nearer the front side.",
        "DP scans are always taken as the machine's frame, never moved onto a sheet found:",
        "where the feeder put the sheet is what the DP measures. Their resolution is",
        "\\fB\\-\\-dpi\\fR, else the file's, else the one at which the image's size is a paper's,",
        "else 600 dpi; the probe windows are scaled to it, and each scan's Placement line states",
        "it. \\fBdp \\-\\-scan\\fR scans at 600 dpi, as the machine's own scanner does. A sheet",
        "further off its place than the DP corrects (10 mm) is warned about, not corrected.",
        "[EXAMPLES]",
        ".nf",
        "timing\\-adjust engine scan.png",
        "timing\\-adjust engine \\-\\-json \\-q scan.png > report.json",
        "timing\\-adjust engine scan.png \\-\\-report report.pdf",
        "timing\\-adjust dp reference.png target.png",
        "timing\\-adjust dp pair.pdf \\-\\-steps 1000,4233,4233 \\-\\-json",
        "scanimage \\-\\-format=png \\-\\-resolution 600 | timing\\-adjust engine \\-",
        "timing\\-adjust chart engine \\-o \\- | lp",
        "timing\\-adjust engine scan.png \\-\\-report \\- > report.pdf",
        ".fi",
        "[EXIT STATUS]",
        ".TP", "\\fB0\\fR", "Done: every analysis answered 0 (or, for \\fBscanners\\fR, the list, maybe empty).",
        ".TP", "\\fB2\\fR", "A usage error, or a file that could not be read or written; one line on standard error names it.",
        ".TP", "\\fB3\\fR", "An analysis answered a non-zero code: the report names it, the probe that failed and what to check.",
        ".TP", "\\fB130\\fR", "A scan, or a run of several, stopped by Ctrl-C (SIGINT).",
        ".TP", "\\fB143\\fR", "A scan, or a run of several, stopped by SIGTERM.",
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
    # help2man writes into a file of our own beside the page, renamed over it
    # only when complete: a failure removes only what this run created.
    fd, page = tempfile.mkstemp(suffix=".1", dir=os.path.dirname(output) or ".")
    os.close(fd)
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(page, 0o666 & ~umask)  # a page's usual mode, not mkstemp's private one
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
