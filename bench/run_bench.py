#!/usr/bin/env python3
"""Times kestrova-cli against the tool a user would otherwise reach for, on the same inputs.

  run_bench.py [--cli build/kestrova-cli] [--repeat 3] [--out bench/RESULTS.md] [--keep]

Inputs are generated into a temporary folder: text PDFs of 100 and 1,000 pages, 50 PDFs of 20
pages, a DXF with 100,000 entities and a CAJ-like container around the 1,000-page PDF. Every run
is a whole process under /usr/bin/time (wall and CPU seconds, peak resident memory); each job
runs --repeat times, kestrova and its peer taking turns, and the median is kept. Ratios are
kestrova / peer, so above 1 means kestrova is slower.
"""
import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT_FEATURES = ["pdf2word", "pdf2excel", "pdf2ppt", "pdf2cad", "pdf2ocr"]
# Written by run_ocr_bench.py; kept when this table is written again.
OCR_SECTION = "## Text recognition"


def generate_inputs(work):
    gen_pdf = os.path.join(HERE, "gen_text_pdf.py")
    inputs = {}
    for pages in (100, 1000):
        path = os.path.join(work, f"text-{pages}.pdf")
        subprocess.run([sys.executable, gen_pdf, str(pages), path], check=True)
        inputs[f"{pages} pages"] = path
    parts = []
    for i in range(1, 51):
        path = os.path.join(work, "parts", f"part-{i:02d}.pdf")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([sys.executable, gen_pdf, "20", path], check=True)
        parts.append(path)
    inputs["50 × 20 pages"] = parts
    dxf = os.path.join(work, "drawing.dxf")
    subprocess.run([sys.executable, os.path.join(HERE, "gen_dxf.py"), "100000", dxf], check=True)
    inputs["100,000 entities"] = dxf
    # A container whose PDF sits between a binary header and trailing bytes.
    caj = os.path.join(work, "book.caj")
    with open(caj, "wb") as out, open(inputs["1000 pages"], "rb") as pdf:
        out.write(b"TTOD\0\0\0\0" + bytes(range(256)) * 8)
        out.write(pdf.read())
        out.write(b"\0" * 1024)
    inputs["CAJ around 1000 pages"] = caj
    return inputs


def jobs(cli, inputs):
    """(feature, input label, kestrova argv(out), peer name, peer argv(out) or None)."""
    listed = []
    for label in ("100 pages", "1000 pages"):
        pdf = inputs[label]
        for feature in TEXT_FEATURES:
            listed.append((feature, label, lambda out, f=feature, p=pdf: [cli, f, p, "-o", out],
                           "pdftotext -layout",
                           lambda out, p=pdf: ["pdftotext", "-layout", p,
                                               os.path.join(out, "out.txt")]))
        # Every page rendered at 150 dpi in grey and stored as JPEG, by both.
        listed.append(("pdf2scan", label, lambda out, p=pdf: [cli, "pdf2scan", p, "-o", out],
                       "pdftoppm -gray -r 150 -jpeg",
                       lambda out, p=pdf: ["pdftoppm", "-gray", "-r", "150", "-jpeg", p,
                                           os.path.join(out, "page")]))
        listed.append(("pdfsplit single", label,
                       lambda out, p=pdf: [cli, "pdfsplit", p, "-o", out, "--option", "mode=single"],
                       "qpdf --split-pages",
                       lambda out, p=pdf: ["qpdf", "--split-pages", p,
                                           os.path.join(out, "page-%d.pdf")]))
    parts = inputs["50 × 20 pages"]
    listed.append(("pdfmerge", "50 × 20 pages", lambda out: [cli, "pdfmerge", *parts, "-o", out],
                   "qpdf --empty --pages",
                   lambda out: ["qpdf", "--empty", "--pages", *parts, "--",
                                os.path.join(out, "merged.pdf")]))
    listed.append(("cad2pdf", "100,000 entities",
                   lambda out: [cli, "cad2pdf", inputs["100,000 entities"], "-o", out], None, None))
    listed.append(("caj2pdf", "CAJ around 1000 pages",
                   lambda out: [cli, "caj2pdf", inputs["CAJ around 1000 pages"], "-o", out],
                   None, None))
    return listed


def timed(argv, work):
    """One run: (wall s, CPU s, peak MB). A failing run stops the benchmark."""
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    record = os.path.join(work, "time.txt")
    command = argv(out)
    done = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", record, *command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise SystemExit(f"bench: {' '.join(command[:3])} ... failed: "
                         f"{done.stderr.decode('utf-8', 'replace').strip()[-400:]}")
    with open(record) as f:
        wall, user, system, peak_kb = f.read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak_kb) / 1024


def median_of(runs):
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
            max(r[2] for r in runs))


def command_text(argv):
    return subprocess.run(argv, capture_output=True, text=True).stdout.strip() or "?"


def machine():
    """The CPU model, CPU count and core count from lscpu."""
    fields = {}
    for line in command_text(["lscpu"]).splitlines():
        key, _, value = line.partition(":")
        fields.setdefault(key.strip(), value.strip())
    cpus = fields.get("CPU(s)", str(os.cpu_count()))
    try:
        cores = int(fields["Core(s) per socket"]) * int(fields["Socket(s)"])
    except (KeyError, ValueError):
        cores = "?"
    return f"{fields.get('Model name', '?')}, {cpus} CPUs ({cores} cores)"


def build_type(cli):
    """The CMake build type of the folder the CLI was built in."""
    cache = os.path.join(os.path.dirname(cli), "CMakeCache.txt")
    try:
        with open(cache, encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "default"
    except OSError:
        pass
    return "unknown"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    parser.add_argument("--keep", action="store_true", help="keep the generated inputs")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    for program in (cli, shutil.which("qpdf"), shutil.which("pdftotext"), shutil.which("pdftoppm"),
                    "/usr/bin/time"):
        if not program or not os.access(program, os.X_OK):
            raise SystemExit(f"bench: needs {program or 'qpdf, pdftotext and pdftoppm'}")

    work = tempfile.mkdtemp(prefix="kestrova-bench-")
    try:
        print(f"bench: generating inputs in {work}", flush=True)
        inputs = generate_inputs(work)
        load_before = os.getloadavg()[0]
        rows = []
        for feature, label, ours, peer_name, peer in jobs(cli, inputs):
            print(f"bench: {feature} on {label}", flush=True)
            our_runs, peer_runs = [], []
            for _ in range(args.repeat):
                our_runs.append(timed(ours, work))
                if peer:
                    peer_runs.append(timed(peer, work))
            rows.append((feature, label, median_of(our_runs), peer_name,
                         median_of(peer_runs) if peer else None))
        load_after = os.getloadavg()[0]
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    header = ("| feature | input | kestrova wall s | CPU s | peak MB | peer | wall s | CPU s | "
              "peak MB | wall ratio | CPU ratio |")
    lines = [header, "|" + " --- |" * 11]
    for feature, label, (wall, cpu, peak), peer_name, peer in rows:
        if peer:
            p_wall, p_cpu, p_peak = peer
            lines.append(f"| {feature} | {label} | {wall:.2f} | {cpu:.2f} | {peak:.0f} | "
                         f"`{peer_name}` | {p_wall:.2f} | {p_cpu:.2f} | {p_peak:.0f} | "
                         f"{wall / max(p_wall, 0.01):.2f} | {cpu / max(p_cpu, 0.01):.2f} |")
        else:
            lines.append(f"| {feature} | {label} | {wall:.2f} | {cpu:.2f} | {peak:.0f} | "
                         "(no peer) | | | | | |")
    table = "\n".join(lines)
    print("\n" + table)

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    versions = [command_text([cli, "--version"]), command_text(["qpdf", "--version"]).splitlines()[0],
                (subprocess.run(["pdftotext", "-v"], capture_output=True, text=True).stderr
                 .strip().splitlines() or ["pdftotext ?"])[0]]
    # Sections other benches append ("## ...") are kept below the timing table.
    kept = ""
    if os.path.exists(args.out):
        with open(args.out, encoding="utf-8") as f:
            previous = f.read()
        if "\n## " in previous:
            kept = previous[previous.index("\n## "):]
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("# Benchmark results\n\n")
        out.write("Made by `make bench` (bench/run_bench.py). Each job ran "
                  f"{args.repeat} times as a whole process under `/usr/bin/time`,\nkestrova and "
                  "its peer taking turns; the table keeps the median wall and CPU (user + "
                  "system)\nseconds and the largest peak resident memory. Ratios are kestrova / "
                  "peer: above 1,\nkestrova is slower.\n\n")
        out.write(f"- Machine: {machine()}, {platform.system()} {platform.release()}\n")
        out.write(f"- Date: {now}\n")
        out.write(f"- kestrova-cli: {build_type(cli)} build\n")
        out.write(f"- Load average (1 min) before / after: {load_before:.1f} / {load_after:.1f}"
                  " — on a shared machine the CPU ratio is the steadier figure\n")
        out.write(f"- Tools: {'; '.join(versions)}\n\n")
        out.write(table + "\n")
        out.write(kept)
    print(f"\nbench: written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
