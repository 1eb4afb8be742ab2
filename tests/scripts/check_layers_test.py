#!/usr/bin/env python3
"""scripts/check-layers on a copy of the tree: the tree as it is passes, and
each planted fault fails with its own message."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-layers")


def copy_tree(target):
    """The folders scripts/layers.txt places, and the layers file itself."""
    ignore = shutil.ignore_patterns("build*", ".*")
    for entry in sorted(os.listdir(ROOT)):
        source = os.path.join(ROOT, entry)
        if os.path.isdir(source) and not entry.startswith((".", "build")) and entry != "scripts":
            shutil.copytree(source, os.path.join(target, entry), ignore=ignore)
    os.makedirs(os.path.join(target, "scripts"))
    shutil.copy(os.path.join(ROOT, "scripts", "layers.txt"), os.path.join(target, "scripts"))


def write(root, path, text):
    with open(os.path.join(root, path), "w", encoding="utf-8") as stream:
        stream.write(text)


def add_edge(root, part, below):
    """Adds `below` to the parts that `part`'s line of the layers builds on."""
    path = os.path.join(root, "scripts/layers.txt")
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().split("\n")
    index = next(i for i, line in enumerate(lines) if line.split(":")[0].strip() == part)
    head, _, tail = lines[index].partition(":")
    lines[index] = f"{head}: {below} {tail.strip()}"
    write(root, "scripts/layers.txt", "\n".join(lines))


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True,
                            text=True, check=False)
    return result.returncode, result.stderr


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name
        copy_tree(self.root)

    def tearDown(self):
        self.scratch.cleanup()

    def test_tree_as_it_is_passes(self):
        status, errors = run_check(self.root)
        self.assertEqual(status, 0, errors)

    def test_planted_faults_fail(self):
        cases = [
            # (what, plant, expected message)
            ("a sideways include: diag/ never uses lighting/",
             lambda root: write(root, "diag/planted.cpp", '#include "lighting/lamp_control.h"\n'),
             'diag/planted.cpp:1: "lighting/lamp_control.h": lighting is not below diag'),
            ("a climbing include: controller/ below zoom/",
             lambda root: write(root, "controller/planted.h", '#pragma once\n#include "zoom/zoom_service.h"\n'),
             'controller/planted.h:2: "zoom/zoom_service.h": zoom is not below controller'),
            ("an edge no file uses",
             lambda root: add_edge(root, "diag", "lighting"),
             "diag builds on lighting, but no file of diag includes it"),
            ("two units of one folder including each other",
             lambda root: (write(root, "zoom/planted_a.h", '#pragma once\n#include "zoom/planted_b.h"\n'),
                           write(root, "zoom/planted_b.cpp", '#include "zoom/planted_a.h"\n')),
             "units include each other in a circle: zoom/planted_a -> zoom/planted_b -> zoom/planted_a"),
            ("an include without its folder",
             lambda root: write(root, "lighting/planted.cpp", '#include "lamp_control.h"\n'),
             'lighting/planted.cpp:1: "lamp_control.h": include headers as "folder/file.h"'),
        ]
        for what, plant, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                shutil.copytree(self.root, root, dirs_exist_ok=True)
                plant(root)
                status, errors = run_check(root)
                self.assertEqual(status, 1, errors)
                self.assertIn(message, errors)


if __name__ == "__main__":
    unittest.main()
