"""Reads a machine data workbook with openpyxl and prints what a test checks as JSON:
the sheet names, every cell value and the number format of each sheet, and the charts
of the mode and status sheet with their kind, title and data ranges."""
import json
import sys

import openpyxl


def title_text(chart):
    title = chart.title
    if title is None or title.tx is None or title.tx.rich is None:
        return None
    return "".join(run.t for paragraph in title.tx.rich.p for run in (paragraph.r or []))


def sheet(worksheet):
    return {
        "values": [[cell.value for cell in row] for row in worksheet.iter_rows()],
        "formats": [[cell.number_format for cell in row] for row in worksheet.iter_rows()],
        "charts": [
            {
                "kind": type(chart).__name__,
                "title": title_text(chart),
                "series": [[s.cat.strRef.f if s.cat and s.cat.strRef else None, s.val.numRef.f] for s in chart.series],
            }
            for chart in worksheet._charts
        ],
    }


book = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({"sheets": book.sheetnames, **{name: sheet(book[name]) for name in book.sheetnames}}))
