#!/usr/bin/python3
"""How well faithful pdf2excel finds tables: documents with known tables (ruled ones with a
merged header, Chinese cells and number formats; borderless ones) are written here as flat ODF,
made into PDFs by LibreOffice, converted with --option layout=faithful and read back with
openpyxl. A source cell counts when the sheet holds it in the right row and column relative to
the table's top-left cell, with the right value and type (a merged cell also needs its merged
range). Also times faithful against basic on a 300-page text document.

pdf2excel_fidelity.py --cli build/kestrova-cli [--out bench/RESULTS.md] [--keep DIR]
The results replace the excel-fidelity section of the output file (or are appended to it)."""
import argparse
import datetime
import html
import os
import shutil
import sys
import tempfile
import time

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fidelity_bench as fb  # noqa: E402  (shared document and timing helpers)

BEGIN = "<!-- excel-fidelity:begin -->"
END = "<!-- excel-fidelity:end -->"
# Prose around the tables: text outside them must not end up in their cells.
PROSE = ("The committee reviewed the results of the season and agreed that the new approach "
         "to planning had worked well in most regions, although some teams asked for more time "
         "to prepare their reports and for clearer guidance on the figures they should collect. "
         "Several members noted that the costs of transport rose during the summer, which "
         "reduced the margin on the smaller contracts.")
CJK_PROSE = ("本季度各地区的销售额均有增长，新产品线的贡献超出预期。下文分别说明各项数据，"
             "并列出团队下一步的工作安排。我们将继续关注运输成本的变化，并及时调整计划。")


class N:
    """A figure as printed and the number it stands for."""

    def __init__(self, text, value):
        self.text, self.value = text, value


class D:
    """An unambiguous date as printed (year first)."""

    def __init__(self, text):
        self.text = text
        self.value = datetime.datetime.strptime(text, "%Y-%m-%d")


class Table:
    """rows of cells (str, N or D; None for an empty cell); a merged first row when title."""

    def __init__(self, rows, ruled=True, title=None, bold_header=True, right=()):
        self.rows, self.ruled, self.title, self.bold_header = rows, ruled, title, bold_header
        self.right = right  # columns set flush right

    def width(self):
        return len(self.rows[0])

    def expected(self):
        """(row, column, text, value, column span) of every cell that holds something."""
        out, offset = [], 0
        if self.title:
            out.append((0, 0, self.title, self.title, self.width()))
            offset = 1
        for r, row in enumerate(self.rows):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                text = cell if isinstance(cell, str) else cell.text
                value = cell if isinstance(cell, str) else cell.value
                out.append((r + offset, c, text, value, 1))
        return out

    def odf(self):
        cell_style = "C" if self.ruled else "Plain"
        out = '<table:table table:name="T">'
        out += f'<table:table-column table:number-columns-repeated="{self.width()}"/>'
        if self.title:
            out += (f'<table:table-row><table:table-cell table:style-name="CH" '
                    f'table:number-columns-spanned="{self.width()}" office:value-type="string">'
                    f'<text:p><text:span text:style-name="Bold">{html.escape(self.title)}'
                    '</text:span></text:p></table:table-cell>' +
                    "<table:covered-table-cell/>" * (self.width() - 1) + "</table:table-row>")
        for r, row in enumerate(self.rows):
            out += "<table:table-row>"
            for c, cell in enumerate(row):
                text = "" if cell is None else cell if isinstance(cell, str) else cell.text
                body = html.escape(text)
                if r == 0 and self.bold_header:
                    body = f'<text:span text:style-name="Bold">{body}</text:span>'
                align = ' text:style-name="Right"' if c in self.right else ""
                out += (f'<table:table-cell table:style-name="{cell_style}" '
                        f'office:value-type="string"><text:p{align}>{body}</text:p>'
                        '</table:table-cell>')
            out += "</table:table-row>"
        return out + "</table:table>"


def page(body):
    """The shared page with two more styles: cells without borders, figures set flush right."""
    extra = ('<style:style style:name="Plain" style:family="table-cell"><style:table-cell-properties '
             'fo:border="none" fo:padding="0.1cm"/></style:style>'
             '<style:style style:name="Right" style:family="paragraph"><style:paragraph-properties '
             'fo:text-align="end"/></style:style>')
    return fb.fodt(body).replace("</office:automatic-styles>", extra + "</office:automatic-styles>")


def documents():
    """name -> (kind, flat ODF body, tables on the one page in order)."""
    sales = Table([["Product", "Code", "Units", "Price", "Share", "Since"],
                   ["Apples", "007", N("1,200", 1200), N("$1.50", 1.5), N("12.5%", 0.125),
                    D("2021-03-15")],
                   ["Pears", "012", N("980", 980), N("$2.25", 2.25), N("-3%", -0.03),
                    D("2022-11-02")],
                   ["Plums", "A-19", N("12,450", 12450), N("€0.80", 0.8), N("+4.75%", 0.0475),
                    D("2023-06-30")],
                   ["Cherries", "0.50 kg", N("-75", -75), N("£3.10", 3.1), N("0.4%", 0.004),
                    D("2024-01-09")],
                   ["Total", None, N("13,555", 13555), N("RMB 1,234.56", 1234.56),
                    N("100%", 1), None]],
                  title="Sales by product, 2024")
    cjk = Table([["地区", "产品", "数量", "金额", "占比"],
                 ["华东", "苹果", N("1,200", 1200), N("¥3,600.00", 3600), N("35%", 0.35)],
                 ["华南", "梨子", N("860", 860), N("￥2,150.50", 2150.5), N("21.5%", 0.215)],
                 ["华北", "李子", N("430", 430), N("RMB 990", 990), N("9%", 0.09)],
                 ["合计", "全部产品", N("2,490", 2490), N("¥6,740.50", 6740.5), N("65.5%", 0.655)]],
                title="二〇二四年销售统计")
    first = Table([["Team", "Lead", "Members"], ["North", "Ana", N("12", 12)],
                   ["South", "Bo", N("9", 9)], ["East", "Chen", N("15", 15)]])
    second = Table([["Cost", N("2023", 2023), N("2024", 2024), "Change"],
                    ["Transport", N("1,020.00", 1020), N("1,180.00", 1180), N("15.7%", 0.157)],
                    ["Storage", N("640.00", 640), N("610.00", 610), N("-4.7%", -0.047)],
                    ["Staff", N("3,400.00", 3400), N("3,550.00", 3550), N("4.4%", 0.044)],
                    ["Total", N("5,060.00", 5060), N("5,340.00", 5340), N("5.5%", 0.055)]])
    stock = Table([["Item", "Qty", "Unit price", "Total"]] +
                  [[name, N(str(q), q), N(f"{u:,.2f}", u), N(f"{q * u:,.2f}", round(q * u, 2))]
                   for name, q, u in [("Bolts", 120, 12.0), ("Nuts", 80, 12.0),
                                      ("Washers", 45, 2.01), ("Hinges", 310, 4.5),
                                      ("Brackets", 24, 18.75), ("Screws", 1500, 0.08),
                                      ("Rivets", 960, 0.12), ("Springs", 75, 1.6),
                                      ("Clamps", 18, 22.4), ("Pins", 2400, 0.05)]],
                  ruled=False, bold_header=False)
    ledger = Table([["日期", "项目", "收入", "变化"],
                    [D("2024-01-05"), "咨询服务", N("1,234.50", 1234.5), N("+5.2%", 0.052)],
                    [D("2024-02-12"), "软件许可", N("8,800.00", 8800), N("-1.5%", -0.015)],
                    [D("2024-03-20"), "培训课程", N("2,460.00", 2460), N("12%", 0.12)],
                    [D("2024-04-08"), "维护合同", N("5,100.00", 5100), N("0%", 0)],
                    [D("2024-05-16"), "硬件销售", N("12,300.75", 12300.75), N("+30.5%", 0.305)],
                    [D("2024-06-30"), "其他收入", N("415.20", 415.2), N("-8%", -0.08)]],
                   ruled=False, bold_header=False)
    prices = Table([["Plan", "Users", "Monthly", "Yearly", "Saving"],
                    ["Starter", N("5", 5), N("$9.00", 9), N("$90.00", 90), N("16.7%", 0.167)],
                    ["Team", N("25", 25), N("$39.00", 39), N("$390.00", 390), N("16.7%", 0.167)],
                    ["Business", N("100", 100), N("$129.00", 129), N("$1,290.00", 1290),
                     N("16.7%", 0.167)],
                    ["Enterprise", N("1,000", 1000), N("$990.00", 990), N("$9,900.00", 9900),
                     N("16.7%", 0.167)]],
                   ruled=False, bold_header=False)
    budget = Table([["Account", "Owner", "Planned", "Spent", "Left"],
                    ["Travel", "Field office", N("12,000", 12000), N("8,450.25", 8450.25),
                     N("3,549.75", 3549.75)],
                    ["Equipment", None, N("30,000", 30000), N("31,200.00", 31200),
                     N("-1,200.00", -1200)],
                    ["Training", "People team", N("5,500", 5500), None, N("5,500.00", 5500)],
                    ["Printing", "Office", N("800", 800), N("95.40", 95.4), N("704.60", 704.6)],
                    ["Events", "Marketing", N("9,750", 9750), N("10,020.00", 10020),
                     N("-270.00", -270)]],
                   ruled=False, bold_header=False, right=(2, 3, 4))
    notes = Table([["Step", "What happens", "Days"],
                   [N("1", 1), "The request is checked against the budget and sent to the office "
                    "that owns the account", N("2", 2)],
                   [N("2", 2), "The office approves or returns it", N("3", 3)],
                   [N("3", 3), "Payment is made and the ledger updated", N("1", 1)]],
                  right=(2,))
    # First thing on the page, inside the band where running headers sit.
    yearly = Table([["Year", "Orders", "Returns", "Rate"],
                    [N("2021", 2021), N("1,840", 1840), N("37", 37), N("2.0%", 0.02)],
                    [N("2022", 2022), N("2,315", 2315), N("41", 41), N("1.8%", 0.018)],
                    [N("2023", 2023), N("2,902", 2902), N("33", 33), N("1.1%", 0.011)],
                    [N("2024", 2024), N("3,377", 3377), N("52", 52), N("1.5%", 0.015)]],
                   ruled=False, bold_header=False, right=(1, 2, 3))
    p, h = fb.p, fb.h
    intro = p(PROSE[:220], "J")
    return {
        "ruled: merged header and number formats":
            ("ruled", h("Quarterly sales", 1) + intro + sales.odf() + p(PROSE[:160], "J"),
             [sales]),
        "ruled: Chinese cells":
            ("ruled", h("销售统计", 1) + p(CJK_PROSE[:60], "J") + cjk.odf() + p(CJK_PROSE[60:], "J"),
             [cjk]),
        "ruled: wrapped cell text":
            ("ruled", h("Approval steps", 1) + intro + notes.odf(), [notes]),
        "ruled: two tables on a page":
            ("ruled", h("Teams and costs", 1) + intro + first.odf() + p(PROSE[:180], "J") +
             second.odf() + p("End of the page."), [first, second]),
        "borderless: inventory":
            ("borderless", h("Inventory", 1) + intro + stock.odf() + p(PROSE[:160], "J"),
             [stock]),
        "borderless: Chinese ledger with dates":
            ("borderless", h("收入明细", 1) + p(CJK_PROSE[:60], "J") + ledger.odf() +
             p(CJK_PROSE[60:], "J"), [ledger]),
        "borderless: flush-right figures, empty cells":
            ("borderless", h("Budget", 1) + intro + budget.odf() + p(PROSE[:120], "J"),
             [budget]),
        "borderless: table at the top of the page":
            ("borderless", yearly.odf() + p(PROSE, "J"), [yearly]),
        "borderless: price list":
            ("borderless", h("Prices", 1) + intro + prices.odf() + p(PROSE[:120], "J"),
             [prices]),
    }


def same_value(expected, got):
    if isinstance(expected, str):
        return isinstance(got, str) and got == expected
    if isinstance(expected, datetime.datetime):
        return isinstance(got, datetime.datetime) and got == expected
    return (isinstance(got, (int, float)) and not isinstance(got, bool)
            and abs(got - expected) <= 1e-9 * max(1.0, abs(expected)))


def score_table(sheet, table):
    """Cells in place with value and type, at the best top-left the sheet offers."""
    cells = table.expected()
    merged = {(r.min_row, r.min_col): r.max_col - r.min_col + 1 for r in sheet.merged_cells.ranges}
    grid = {(c.row, c.column): c.value for row in sheet.iter_rows() for c in row
            if c.value is not None}
    _, _, _, first_value, _ = cells[0]
    anchors = [at for at, value in grid.items() if same_value(first_value, value)] or [(1, 1)]
    best = 0
    for top, left in anchors:
        good = 0
        for r, c, _, value, span in cells:
            at = (top + r, left + c)
            if not same_value(value, grid.get(at)):
                continue
            if span > 1 and merged.get(at) != span:
                continue
            good += 1
        best = max(best, good)
    return best, len(cells)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/kestrova-cli")
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep", help="keep the work files in this folder")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    work = args.keep or tempfile.mkdtemp(prefix="kestrova-excel-")
    os.makedirs(work, exist_ok=True)
    profile = os.path.join(work, "lo-profile")

    rows = []
    totals = {"ruled": [0, 0], "borderless": [0, 0]}
    for k, (name, (kind, body, tables)) in enumerate(documents().items()):
        slug = f"doc{k + 1}"
        folder = os.path.join(work, slug)
        os.makedirs(folder, exist_ok=True)
        source_fodt = os.path.join(folder, slug + ".fodt")
        with open(source_fodt, "w", encoding="utf-8") as f:
            f.write(page(body))
        source = fb.to_pdf(profile, source_fodt, folder)
        start = time.perf_counter()
        run = fb.run([cli, "pdf2excel", source, "-o", os.path.join(folder, "out"), "--option",
                      "layout=faithful"])
        seconds = time.perf_counter() - start
        xlsx = os.path.join(folder, "out", slug + ".xlsx")
        good = total = 0
        if run.returncode == 0 and os.path.exists(xlsx):
            sheet = openpyxl.load_workbook(xlsx).worksheets[0]
            for table in tables:
                g, t = score_table(sheet, table)
                good, total = good + g, total + t
        else:
            total = sum(len(t.expected()) for t in tables)
            print(f"{name}: conversion failed: {run.stderr.decode(errors='replace')}",
                  file=sys.stderr)
        totals[kind][0] += good
        totals[kind][1] += total
        rows.append((name, good, total, seconds))

    text300 = os.path.join(work, "text300.pdf")
    fb.run([sys.executable, os.path.join(HERE, "gen_text_pdf.py"), "300", text300])
    speed = {mode: fb.median_time([cli, "pdf2excel", text300, "-o", os.path.join(work, mode),
                                   "--option", f"layout={mode}"], args.repeat)
             for mode in ("basic", "faithful")}

    share = lambda good, total: good / total if total else 0.0
    lines = [BEGIN, "## Faithful layout: pdf2excel table cells", "",
             "Made by `bench/pdf2excel_fidelity.py`. Each document (one page) is written here as "
             "flat ODF with tables of known cells and made into a PDF by LibreOffice, then "
             "converted with `--option layout=faithful` and read back with openpyxl. A source "
             "cell counts when the sheet holds it in the right row and column relative to the "
             "table's top-left cell, with the right value and type (text, number or date; a "
             "merged cell also needs its merged range). Goals: 100 % on ruled tables, ≥ 95 % on "
             "borderless ones.", "",
             f"- Date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; load average "
             f"(1 min): {os.getloadavg()[0]:.1f}", "",
             "| document | cells right | share | seconds |", "| --- | --- | --- | --- |"]
    for name, good, total, seconds in rows:
        lines.append(f"| {name} | {good} / {total} | {100 * share(good, total):.1f} % | "
                     f"{seconds:.2f} |")
    for kind in ("ruled", "borderless"):
        good, total = totals[kind]
        lines.append(f"| **all {kind}** | {good} / {total} | "
                     f"{100 * share(good, total):.1f} % | |")
    b, f = speed["basic"][0], speed["faithful"][0]
    lines += ["", f"Speed on a 300-page text document (`bench/gen_text_pdf.py`, median of "
              f"{args.repeat}): basic {b:.2f} s, faithful {f:.2f} s, ratio {f / b:.2f} "
              f"(goal ≤ 1.5); peak memory {speed['basic'][1]:.0f} MB and "
              f"{speed['faithful'][1]:.0f} MB.", END]
    section = "\n".join(lines) + "\n"
    fb.replace_section(args.out, BEGIN, END, section)
    print(section)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
