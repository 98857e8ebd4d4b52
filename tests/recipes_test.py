#!/usr/bin/env python3
"""tools/recipes on its own, without building anything: how it reads a page of recipes and
refuses one written badly, how it tells the timeline's changes and the tests that failed, and
the scratch copy it keeps, whose files must keep their times unless their bytes change (a file
put back with an older time would leave the last recipe's build standing for the next).
The recipes of docs/modding.md themselves run in tools/test's stage of their own."""

import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "tools", "recipes")
sys.path.insert(0, os.path.join(ROOT, "tools"))
loader = importlib.machinery.SourceFileLoader("recipes", TOOL)
recipes = importlib.util.module_from_spec(importlib.util.spec_from_loader("recipes", loader))
loader.exec_module(recipes)

CHANGE = """--- a/README.md
+++ b/README.md
@@ -1,3 +1,3 @@
-# twinholster
+# twinholster, changed
 
 A script plugin for the game's community script host `ScriptHookRDR2.dll`. On every tick it
"""


def page(*recipe_texts, heading="## Recipes"):
    return "# A page\n\nSome words.\n\n" + heading + "\n\n" + "\n".join(recipe_texts) + \
        "\n## Known limits\n\n```text tests\nnot a recipe's\n```\n"


def recipe(title="One", change=CHANGE, timeline="+tick  1  ped 1  new\n", tests="A.B\n",
           extra=""):
    text = f"### {title}\n\nWhat it does.\n\n"
    if change is not None:
        text += f"```diff\n{change}```\n\n"
    if timeline is not None:
        text += f"```diff timeline\n{timeline}```\n\n"
    if tests is not None:
        text += f"```text tests\n{tests}```\n\n"
    return text + extra


def run_tool(*args):
    result = subprocess.run([TOOL, *args], cwd=ROOT, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


class Written(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "page.md")

    def tearDown(self):
        self.folder.cleanup()

    def write(self, text):
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(text)


class ReadingTest(Written):
    def test_reads_each_recipe_with_its_blocks(self):
        self.write(page(recipe("One", extra="```text replay\nit stops\n```\n"),
                        recipe("Two, with notes", timeline="", tests="A.B  (a note)\nC.D\n")))
        read = recipes.read_recipes(self.path)
        self.assertEqual([r.title for r in read], ["One", "Two, with notes"])
        self.assertEqual(read[0].blocks[recipes.CHANGE].text(), CHANGE)
        self.assertEqual(read[0].blocks[recipes.TIMELINE].lines, ["+tick  1  ped 1  new"])
        self.assertEqual(read[0].blocks[recipes.REPLAY].lines, ["it stops"])
        self.assertEqual(read[1].blocks[recipes.TIMELINE].lines, [])
        self.assertEqual(recipes.listed_tests(read[1]), {"A.B", "C.D"})
        self.assertNotIn(recipes.REPLAY, read[1].blocks)

    def test_none_listed_is_no_test(self):
        self.write(page(recipe(tests="(none)\n")))
        self.assertEqual(recipes.listed_tests(recipes.read_recipes(self.path)[0]), set())

    def test_a_longer_fence_holds_a_shorter_one(self):
        change = CHANGE.replace("A script plugin", "```\nA script plugin")
        self.write(page(recipe().replace(f"```diff\n{CHANGE}```", f"````diff\n{change}````")))
        self.assertEqual(recipes.read_recipes(self.path)[0].blocks[recipes.CHANGE].text(), change)

    def test_refuses_each_fault_at_its_line(self):
        # (what is wrong, the page, the message's end after "page.md:")
        cases = [
            ("no section of recipes", page(recipe(), heading="## Others"),
             " no recipe: no '### ' heading under '## Recipes'"),
            ("a recipe without its timeline", page(recipe(timeline=None)),
             "7: recipe 1 (One) has no 'diff timeline' block"),
            ("a recipe without its change", page(recipe(change=None)),
             "7: recipe 1 (One) has no 'diff' block"),
            ("a block of a kind no recipe holds", page(recipe(extra="```text test\nA.B\n```\n")),
             "29: a block 'text test' is none a recipe holds (known: diff, diff timeline, "
             "text tests, text replay, text benchmarks, text instructions)"),
            ("a block never closed", page(recipe()).replace("not a recipe's\n```\n", ""),
             "32: a block that is never closed"),
            ("a timeline line neither gone nor new", page(recipe(timeline="tick  1  ped 1\n")),
             "22: a line of the timeline's changes starts with - (gone) or + (new), not "
             "'tick  1  ped 1'"),
            ("no test listed", page(recipe(tests="\n")),
             "25: recipe 1 (One) lists no test; write (none) when none fails"),
            ("a block twice", page(recipe(extra="```text tests\nA.B\n```\n")),
             "29: a second 'text tests' block in recipe 1 (One)"),
            ("a replay of two lines", page(recipe(extra="```text replay\na\nb\n```\n")),
             "29: a 'text replay' block holds one line"),
            ("a block before the first recipe",
             page("```diff timeline\n+x\n```\n\n" + recipe()),
             "7: a 'diff timeline' block before the first recipe's heading"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                self.write(text)
                with self.assertRaises(recipes.Refused) as refused:
                    recipes.read_recipes(self.path)
                self.assertEqual(str(refused.exception), self.path + ":" + message)

    def test_the_command_refuses_bad_input_with_status_2(self):
        self.write(page(recipe("A belt"), recipe("Another belt")))
        cases = [
            (["--bogus"], "tools/recipes: '--bogus': unknown option (usage: tools/recipes "
                          "[--list] [--doc FILE] [RECIPE...])\n"),
            (["--doc"], "tools/recipes: --doc: needs a file\n"),
            (["--doc", self.path + ".gone"], f"tools/recipes: {self.path}.gone: no such file\n"),
            (["--doc", self.path, "horse"], "tools/recipes: 'horse': no recipe's title holds it "
                                            "(titles: A belt; Another belt)\n"),
            (["--doc", self.path, "belt"], "tools/recipes: 'belt': more than one recipe's title "
                                           "holds it: A belt; Another belt\n"),
            (["--doc", self.path, "\x1b[2J"], "tools/recipes: '\\x1B[2J': no recipe's title "
                                              "holds it (titles: A belt; Another belt)\n"),
        ]
        for args, message in cases:
            with self.subTest(args):
                self.assertEqual(run_tool(*args), (2, "", message))

    def test_lists_what_applies_and_what_does_not(self):
        stale = CHANGE.replace("-# twinholster\n", "-# another plugin\n")
        self.write(page(recipe("Applies"), recipe("Stale", change=stale)))
        status, out, _ = run_tool("--list", "--doc", self.path)
        self.assertEqual(status, 1)
        lines = out.splitlines()
        self.assertEqual(lines[0], f"1. Applies ({self.path}:7): the change applies; 1 tests "
                                   "listed to fail")
        self.assertTrue(lines[1].startswith(f"2. Stale ({self.path}:30): the change does not "
                                            "apply: error: patch failed: README.md:1"), lines[1])
        self.assertEqual(len(lines), 2)


class CheckingTest(Written):
    def test_the_timelines_changes_are_its_lines_gone_and_new_in_its_order(self):
        # (what, before, after, changes)
        cases = [
            ("the same", ["a", "b"], ["a", "b"], []),
            ("one line new", ["a", "b"], ["a", "x", "b"], ["+x"]),
            ("one line gone", ["a", "b", "c"], ["a", "c"], ["-b"]),
            ("one line changed", ["a", "b", "c"], ["a", "B", "c"], ["-b", "+B"]),
            ("two apart", ["a", "b", "c", "d"], ["A", "b", "c", "D"], ["-a", "+A", "-d", "+D"]),
            ("a line moved is gone where it was and new where it is", ["a", "b", "c"],
             ["b", "c", "a"], ["-a", "+a"]),
            ("a line twice that shows once", ["a", "a", "b"], ["a", "b"], ["-a"]),
        ]
        for what, before, after, changes in cases:
            with self.subTest(what):
                self.assertEqual(recipes.timeline_changes(before, after), changes)

    def test_a_test_that_did_not_pass_failed_and_a_case_is_named_without_its_parameter(self):
        self.write("""<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4">
  <testcase name="A.Passes" status="run"/>
  <testcase name="A.Fails" status="fail"><failure message="Failed"/></testcase>
  <testcase name="Each/B.Case/One  # GetParam() = one, with words" status="run"/>
  <testcase name="Each/B.Case/Wine  # GetParam() = under Wine" status="notrun"/>
</testsuite>
""")
        self.assertEqual(recipes.read_junit(self.path),
                         ({"A.Passes", "A.Fails", "Each/B.Case/One", "Each/B.Case/Wine"},
                          {"A.Fails", "Each/B.Case/Wine"}))
        self.write("<testsuite")
        self.assertIsNone(recipes.read_junit(self.path))


class CopyTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.folder.name, "root")
        self.copy = os.path.join(self.folder.name, "copy")
        os.makedirs(os.path.join(self.root, "src"))
        self.saved = recipes.ROOT, recipes.COPY
        recipes.ROOT, recipes.COPY = self.root, self.copy

    def tearDown(self):
        recipes.ROOT, recipes.COPY = self.saved
        self.folder.cleanup()

    def file(self, folder, name, text, mode=0o644):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def test_keeps_the_times_of_what_is_the_same_and_takes_out_what_is_gone(self):
        self.file(self.root, "src/same.cpp", "same")
        self.file(self.root, "src/changed.cpp", "as in the repository")
        self.file(self.root, "tools/run", "#!/bin/sh", 0o755)
        files = ["src/changed.cpp", "src/same.cpp", "tools/run"]
        recipes.sync_copy(files)
        same = os.path.join(self.copy, "src/same.cpp")
        changed = os.path.join(self.copy, "src/changed.cpp")
        # As a recipe leaves the copy: a file changed, one added, and a build beside them.
        self.file(self.copy, "src/changed.cpp", "as the recipe has it")
        self.file(self.copy, "src/added.cpp", "a recipe's")
        built = self.file(self.copy, "build/native/built.o", "object")
        long_ago = time.time() - 3600
        for path in (same, changed, os.path.join(self.root, "src/changed.cpp")):
            os.utime(path, (long_ago, long_ago))

        recipes.sync_copy(files)
        self.assertEqual(os.path.getmtime(same), long_ago)
        with open(changed) as f:
            self.assertEqual(f.read(), "as in the repository")
        self.assertGreater(os.path.getmtime(changed), time.time() - 60)
        self.assertFalse(os.path.exists(os.path.join(self.copy, "src/added.cpp")))
        self.assertTrue(os.path.exists(built))
        self.assertTrue(os.access(os.path.join(self.copy, "tools/run"), os.X_OK))


if __name__ == "__main__":
    unittest.main()
