#!/usr/bin/python3
"""The layer check fails on each fault it is there to catch, and passes a sound tree.

Each case writes a small build description (layers.tsv, libraries.tsv,
widget-headers.txt), its source files and a unit map into a temporary folder, runs
scripts/check-layers on it and compares the exit status and the fault lines.
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# A sound tree: an engine library, a window library above it, each with one unit.
SOUND = {
    "libraries": [
        ("0", "zelt_engine", "engine", "Qt6::Core"),
        ("1", "zelt_engine_ui", "window", "zelt_engine Qt6::Widgets"),
        ("-", "Qt6::Widgets", "other", "Qt6::Gui Qt6::Core"),
        ("-", "Qt6::Charts", "other", "Qt::Widgets"),
    ],
    "files": {
        ("0", "zelt_engine", "Rules.h"): '#pragma once\n#include <QObject>\n',
        ("0", "zelt_engine", "Rules.cpp"): '#include "Rules.h"\n#include <QTimer>\n',
        ("1", "zelt_engine_ui", "View.h"): '#pragma once\n#include <QDialog>\n#include "Rules.h"\n',
        ("1", "zelt_engine_ui", "View.cpp"): '#include "View.h"\n#include <QPushButton>\n',
    },
    "units": "| Unit | Role | Library | Layer |\n|---|---|---|---|\n"
             "| Rules | the rules | zelt_engine | engine |\n"
             "| View | the view | zelt_engine_ui | window |\n",
}


def with_changes(libraries=None, files=None, units=None):
    tree = {"libraries": list(SOUND["libraries"]), "files": dict(SOUND["files"]), "units": SOUND["units"]}
    if libraries:
        tree["libraries"] = [libraries.get(line[1], line) for line in tree["libraries"]]
        tree["libraries"] += [line for name, line in libraries.items()
                              if name not in {old[1] for old in SOUND["libraries"]}]
    if files:
        tree["files"].update(files)
    if units is not None:
        tree["units"] = units
    return tree


def run_check(tree, with_units):
    with tempfile.TemporaryDirectory() as folder:
        layer_lines = []
        for (index, library, name), text in tree["files"].items():
            path = os.path.join(folder, name)
            with open(path, "w", encoding="utf-8") as source:
                source.write(text)
            layer_lines.append(f"{index}\t{library}\t{path}\n")
        with open(os.path.join(folder, "layers.tsv"), "w", encoding="utf-8") as out:
            out.writelines(layer_lines)
        with open(os.path.join(folder, "libraries.tsv"), "w", encoding="utf-8") as out:
            out.writelines("\t".join(line) + "\n" for line in tree["libraries"])
        with open(os.path.join(folder, "widget-headers.txt"), "w", encoding="utf-8") as out:
            out.write("QDialog\nQPushButton\nQWidget\nqwidget.h\n")
        command = [sys.executable, CHECK, os.path.join(folder, "layers.tsv")]
        if with_units:
            with open(os.path.join(folder, "units.md"), "w", encoding="utf-8") as out:
                out.write(tree["units"])
            command += ["--units", os.path.join(folder, "units.md")]
        result = subprocess.run(command, capture_output=True, text=True)
        return result.returncode, result.stdout


class LayerCheck(unittest.TestCase):
    def test_sound_tree_passes(self):
        self.assertEqual(run_check(SOUND, False), (0, ""))
        self.assertEqual(run_check(SOUND, True), (0, ""))

    def test_each_fault_fails_with_its_line(self):
        cases = [
            ("an engine unit includes a widget header",
             with_changes(files={("0", "zelt_engine", "Rules.cpp"): '#include <QMessageBox>\n#include <QWidget>\n'}),
             "the engine library zelt_engine includes the Qt Widgets header <QWidget>"),
            ("an engine unit includes a widget header by its module path",
             with_changes(files={("0", "zelt_engine", "Rules.h"): '#include <QtWidgets/QDialog>\n'}),
             "includes the Qt Widgets header <QtWidgets/QDialog>"),
            ("an engine unit includes a widget header by its lower-case file",
             with_changes(files={("0", "zelt_engine", "Rules.h"): '#include <qwidget.h>\n'}),
             "includes the Qt Widgets header <qwidget.h>"),
            ("an engine library links Qt Widgets",
             with_changes(libraries={"zelt_engine": ("0", "zelt_engine", "engine", "Qt6::Core Qt6::Widgets")}),
             "the engine library zelt_engine links Qt Widgets: zelt_engine -> Qt6::Widgets"),
            ("an engine library links Qt Widgets through a Qt module",
             with_changes(libraries={"zelt_engine": ("0", "zelt_engine", "engine", "Qt6::Charts")}),
             "zelt_engine -> Qt6::Charts -> Qt::Widgets"),
            ("a library links one of an upper layer",
             with_changes(libraries={"zelt_engine": ("0", "zelt_engine", "engine", "zelt_engine_ui")}),
             "zelt_engine links zelt_engine_ui of an upper layer"),
            ("an engine library stands after a window library",
             with_changes(libraries={"zelt_late": ("2", "zelt_late", "engine", "Qt6::Core")}),
             "zelt_late: an engine library after the first window library"),
            ("a lower layer includes an upper one's header",
             with_changes(files={("0", "zelt_engine", "Rules.cpp"): '#include "View.h"\n'}),
             "zelt_engine includes View.h of the upper layer zelt_engine_ui"),
        ]
        for name, tree, fault in cases:
            with self.subTest(name):
                status, output = run_check(tree, False)
                self.assertEqual(status, 1)
                self.assertIn(fault, output)

    def test_unit_map_that_drifted_fails(self):
        header = "| Unit | Role | Library | Layer |\n|---|---|---|---|\n"
        rules = "| Rules | the rules | zelt_engine | engine |\n"
        view = "| View | the view | zelt_engine_ui | window |\n"
        cases = [
            ("a unit is missing", header + rules, "View (zelt_engine_ui) is missing"),
            ("a row names no unit", header + rules + view + "| Gone | old | zelt_engine | engine |\n",
             "Gone is not a unit of the build"),
            ("a unit in another library", header + rules + "| View | the view | zelt_engine | engine |\n",
             "View is listed in zelt_engine (engine), the build has it in zelt_engine_ui (window)"),
            ("a unit listed twice", header + rules + view + view, "View is listed twice"),
            ("a unit without a role", header + rules + "| View |  | zelt_engine_ui | window |\n", "View has no role"),
        ]
        for name, units, fault in cases:
            with self.subTest(name):
                status, output = run_check(with_changes(units=units), True)
                self.assertEqual(status, 1)
                self.assertIn(fault, output)


if __name__ == "__main__":
    unittest.main()
