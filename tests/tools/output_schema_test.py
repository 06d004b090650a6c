#!/usr/bin/env python3
"""The JSON Schema of timing-adjust's output: a valid schema, the objects the
command prints accepted, and objects that drift from them rejected, so that
checking the command's output against it cannot pass whatever it holds.

Usage: output_schema_test.py SCHEMA VALIDATOR [unittest options]
"""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

import jsonschema
import jsonschema.validators

SCHEMA_PATH = None
VALIDATOR_SCRIPT = None


def probe(entry, group, code=0, position=71234):
    return {"entry": entry, "group": group, "window": [6425, 591, 591, 32], "edge_dir": 2, "code": code,
            "position_tenths": position if code == 0 else None}


CHECK = {"status": "passed", "limit_px": 4.7, "near_limit_px": 3.5, "checked": 22, "unchecked": 0,
         "largest_departure_px": {"H_REAR": 0.2, "V_TOP": 0.1, "H_FRONT": 0.3, "V_BOTTOM": None},
         "second_looks": [{"field": "h_rear[2]", "entry": 3, "first_px": 261.4, "used_px": 236.3}]}

FAILED_CHECK = dict(CHECK, status="failed", second_looks=[],
                    largest_departure_px={"H_REAR": 25.1, "V_TOP": 3.5, "H_FRONT": 3.9, "V_BOTTOM": 3.6},
                    refused=[{"field": "h_rear[0]", "entry": 1, "group": "H_REAR", "found_px": 492.0,
                              "expected_px": 476.8}])

EDGE_INFO = {"v_top": [1, 2, 3, 4, 5, 6], "v_bottom": [7, 8, 9, 10, 11, 12], "h_front": [13, 14, 15, 16, 17],
             "h_rear": [18, 19, 20, 21, 65535], "destination": 0}


def engine_report(version):
    return {"schema": version, "command": "engine", "scan": "scans/engine.png", "code": 0,
            "code_name": "UTL_LIB_ADJUST_OK", "reduced": False, "paper": "a3", "verdict": "enter", "check": CHECK,
            "edge_info": EDGE_INFO,
            "result": {"main_scale": 2, "sub_scale": -1, "timing": 7, "center": -4, "angle": [1, 0, -32768, 32767],
                       "margin": [0, 0, 3, -3]},
            "result_units": {"main_scale": "0.1 %", "sub_scale": "0.1 %", "timing": "0.1 mm", "center": "0.1 mm",
                             "angle": "0.1 mm", "margin": "0.1 mm"},
            "result_mm_pct": {"main_scale_pct": 0.2, "sub_scale_pct": -0.1, "timing_mm": 0.7, "center_mm": -0.4,
                              "angle_mm": [0.1, 0, -3276.8, 3276.7], "margin_mm": [0, 0, 0.3, -0.3]},
            "probes": [probe(12, "DESTINATION"), probe(0, "SET_DIR"), probe(6, "V_TOP")], "trace": []}


def reduced_engine_report(version):
    r = engine_report(version)
    r["reduced"] = True
    r["edge_info"] = {"v_top": [1, 2, 3, None, None, None], "v_bottom": [None] * 6,
                      "h_front": [13, None, None, None, None], "h_rear": [18, None, None, None, None],
                      "destination": 0}
    r["result"].update(sub_scale=None, angle=None, margin=None)
    r["result_mm_pct"].update(sub_scale_pct=None, angle_mm=None, margin_mm=None)
    return r


def failed_engine_report(version):
    r = engine_report(version)
    del r["result"], r["result_units"], r["result_mm_pct"]
    r.update(code=10, code_name="UTL_LIB_ADJUST_ERR_V_TOP", page=2, verdict="failed", check=None,
             scan_quality={"bilevel": True, "expected_accuracy_px": 0.5},
             trace=["V_TOP: no edge in window 6\n"])
    r["probes"][2] = probe(6, "V_TOP", code=0x0101)
    return r


def refused_engine_report(version):
    r = engine_report(version)
    del r["result"], r["result_units"], r["result_mm_pct"]
    r.update(verdict="refused", check=FAILED_CHECK)
    return r


def withheld_engine_report(version):
    r = engine_report(version)
    r["withheld_result"] = r.pop("result")
    del r["result_units"], r["result_mm_pct"]
    r.update(verdict="withheld", check=dict(CHECK, status="near_limit"),
             warnings=["h_rear[0] lies 4.0 px from where the other positions put it"])
    return r


def dp_chart(scan):
    return {"scan": scan, "placement": {"frame": "machine", "offset_mm": [0, 0], "angle_mrad": 0, "dpi": 300,
                                        "dpi_source": "file", "rotate": 0},
            "code": 0, "code_name": "UTL_LIB_ADJUST_OK", "check": CHECK, "edge_info": EDGE_INFO,
            "probes": [probe(0, "SET_DIR"), probe(3, "V_TOP")]}


def dp_report(version):
    return {"schema": version, "command": "dp", "paper": "11x17",
            "steps": {"sub_scale_step": 1000, "timing_step": 4233, "center_step": 65535},
            "reference": dp_chart("ref.tif"), "target": dict(dp_chart("ref.tif"), page=2), "verdict": "enter",
            "result": {"sub_scale": 3, "timing": -2, "center": 0},
            "result_units": {"sub_scale": "step", "timing": "step", "center": "step"},
            "result_mm_pct": {"sub_scale_pct": 0.03, "timing_mm": -0.08466, "center_mm": 0}, "trace": []}


def withheld_dp_report(version):
    r = dp_report(version)
    r["withheld_result"] = r.pop("result")
    del r["result_units"], r["result_mm_pct"]
    r["target"]["warnings"] = ["the sheet lies 12.0 mm later along the feed than its place"]
    r.update(verdict="withheld", warnings=["target: the sheet lies 12.0 mm later along the feed than its place"])
    return r


def engine_error(version):
    return {"schema": version, "command": "engine", "scan": "scans/broken.png",
            "error": "scans/broken.png: not a PNG file (bad signature)"}


def dp_error(version):
    return {"schema": version, "command": "dp", "reference": {"scan": "ref.png"}, "target": {"scan": "target.png"},
            "error": "target.png: no such file"}


def removed(path):
    def change(obj):
        *parents, last = path
        for p in parents:
            obj = obj[p]
        del obj[last]
    return change


def setting(path, value):
    def change(obj):
        *parents, last = path
        for p in parents:
            obj = obj[p]
        obj[last] = value
    return change


def together(*changes):
    def change(obj):
        for c in changes:
            c(obj)
    return change


def renamed(path, new_name):
    def change(obj):
        *parents, last = path
        for p in parents:
            obj = obj[p]
        obj[new_name] = obj.pop(last)
    return change


class OutputSchemaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA_PATH, encoding="utf-8") as f:
            cls.schema = json.load(f)
        cls.version = cls.schema["$defs"]["schema_version"]["const"]
        cls.validator = jsonschema.validators.validator_for(cls.schema)(cls.schema)

    def test_the_schema_is_a_valid_draft_7_schema(self):
        self.assertEqual(self.schema["$schema"], "http://json-schema.org/draft-07/schema#")
        jsonschema.Draft7Validator.check_schema(self.schema)
        self.assertRegex(self.version, r"^[0-9]+\.[0-9]+$")
        self.assertIn(self.version, self.schema["title"])

    def test_every_kind_of_object_the_command_prints_is_accepted(self):
        for make in (engine_report, reduced_engine_report, failed_engine_report, refused_engine_report,
                     withheld_engine_report, dp_report, withheld_dp_report, engine_error, dp_error):
            with self.subTest(make.__name__):
                errors = [e.message for e in self.validator.iter_errors(make(self.version))]
                self.assertEqual(errors, [])

    def test_a_code_the_library_does_not_name_is_accepted_under_its_number(self):
        r = failed_engine_report(self.version)
        r.update(code=7, code_name="UNKNOWN_CODE_7")
        self.assertTrue(self.validator.is_valid(r))

    def test_objects_that_drift_are_rejected(self):
        cases = [
            (engine_report, "field renamed", renamed(["code"], "status")),
            (engine_report, "field of another type", setting(["code"], "0")),
            (engine_report, "position as a string", setting(["probes", 1, "position_tenths"], "71234")),
            (engine_report, "field added", setting(["elapsed_ms"], 12)),
            (engine_report, "schema missing", removed(["schema"])),
            (engine_report, "schema of another version", setting(["schema"], "0.9")),
            (engine_report, "schema as a number", setting(["schema"], 1.0)),
            (engine_report, "result missing with code 0", removed(["result"])),
            (engine_report, "code name of another code", setting(["code_name"], "UTL_LIB_ADJUST_ERR_V_TOP")),
            (engine_report, "code name unknown", setting(["code_name"], "OK")),
            (engine_report, "result value out of range", setting(["result", "timing"], 32768)),
            (engine_report, "angle of three values", setting(["result", "angle"], [1, 2, 3])),
            (engine_report, "v_top of five values", setting(["edge_info", "v_top"], [1, 2, 3, 4, 5])),
            (engine_report, "negative position", setting(["edge_info", "h_rear", 0], -1)),
            (engine_report, "window of three values", setting(["probes", 0, "window"], [1, 2, 3])),
            (engine_report, "entry past the engine table", setting(["probes", 2, "entry"], 23)),
            (dp_report, "entry past the DP table", setting(["target", "probes", 1, "entry"], 9)),
            (engine_report, "group unknown", setting(["probes", 0, "group"], "V_MIDDLE")),
            (engine_report, "no position where found", setting(["probes", 0, "position_tenths"], None)),
            (engine_report, "trace line without its line feed", setting(["trace"], ["no edge"])),
            (engine_report, "command unknown", setting(["command"], "render")),
            (engine_report, "page 1 given", setting(["page"], 1)),
            (engine_report, "reduced missing", removed(["reduced"])),
            (engine_report, "sub_scale null from the full chart", setting(["result", "sub_scale"], None)),
            (engine_report, "margin null from the full chart", setting(["result", "margin"], None)),
            (reduced_engine_report, "sub_scale from the reduced set", setting(["result", "sub_scale"], 1057)),
            (reduced_engine_report, "angle from the reduced set", setting(["result", "angle"], [0, 0, 0, 0])),
            (reduced_engine_report, "margin from the reduced set", setting(["result", "margin"], [0, 0, 0, -8117])),
            (reduced_engine_report, "timing null", setting(["result", "timing"], None)),
            (reduced_engine_report, "margin in mm from the reduced set",
             setting(["result_mm_pct", "margin_mm"], [0, 0, 0, -811.7])),
            (engine_report, "paper unknown", setting(["paper"], "a4")),
            (engine_report, "no paper with code 0", setting(["paper"], None)),
            (engine_report, "unit of another scale", setting(["result_units", "timing"], "mm")),
            (engine_report, "values in mm missing", removed(["result_mm_pct"])),
            (engine_report, "timing in mm as a string", setting(["result_mm_pct", "timing_mm"], "0.7")),
            (dp_report, "steps in mm missing", removed(["result_mm_pct"])),
            (dp_report, "unit of the steps other", setting(["result_units", "center"], "mm")),
            (reduced_engine_report, "reduced as a string", setting(["reduced"], "true")),
            (failed_engine_report, "result with a failed code", setting(["result"], engine_report("")["result"])),
            (failed_engine_report, "position where not found", setting(["probes", 2, "position_tenths"], 5)),
            (failed_engine_report, "unmeasured place as a string", setting(["edge_info", "v_top", 2], "-")),
            (failed_engine_report, "scan quality field added", setting(["scan_quality", "dpi"], 300)),
            (dp_report, "paper unknown", setting(["paper"], "a4")),
            (dp_report, "step of 0", setting(["steps", "timing_step"], 0)),
            (dp_report, "chart field renamed", renamed(["target", "scan"], "file")),
            (dp_report, "DP placement missing", removed(["reference", "placement"])),
            (dp_report, "DP scan moved onto a found sheet", setting(["target", "placement", "frame"], "sheet found")),
            (dp_report, "DP scan turned", setting(["target", "placement", "rotate"], 90)),
            (dp_report, "resolution source no longer written", setting(["reference", "placement", "dpi_source"],
                                                                         "scanner")),
            (dp_report, "empty warnings", setting(["target", "warnings"], [])),
            (dp_report, "result missing with both codes 0", removed(["result"])),
            (dp_report, "result with a failed target",
             together(setting(["target", "code"], 18), setting(["target", "code_name"], "UTL_LIB_ADJUST_ERR_DIFFER"))),
            (dp_report, "result field added", setting(["result", "angle"], 0)),
            (engine_report, "verdict missing", removed(["verdict"])),
            (engine_report, "verdict unknown", setting(["verdict"], "ok")),
            (engine_report, "check missing", removed(["check"])),
            (engine_report, "no check with code 0", setting(["check"], None)),
            (failed_engine_report, "verdict enter with a failed code", setting(["verdict"], "enter")),
            (failed_engine_report, "check with a failed code", setting(["check"], CHECK)),
            (refused_engine_report, "result with a refused verdict", setting(["result"], engine_report("")["result"])),
            (refused_engine_report, "failed check without the probe refused", removed(["check", "refused"])),
            (refused_engine_report, "failed check refusing none", setting(["check", "refused"], [])),
            (engine_report, "probe refused by a check that passed", setting(["check", "refused"], FAILED_CHECK["refused"])),
            (engine_report, "check status unknown", setting(["check", "status"], "ok")),
            (engine_report, "departure negative", setting(["check", "largest_departure_px", "H_REAR"], -0.2)),
            (engine_report, "departure of a group unknown", setting(["check", "largest_departure_px", "V_MIDDLE"], 0)),
            (withheld_engine_report, "withheld without why", removed(["warnings"])),
            (withheld_engine_report, "withheld values entered", setting(["result"], engine_report("")["result"])),
            (withheld_engine_report, "withheld values missing", removed(["withheld_result"])),
            (engine_report, "withheld values with verdict enter", setting(["withheld_result"], engine_report("")["result"])),
            (withheld_dp_report, "DP values withheld and entered", setting(["result"], dp_report("")["result"])),
            (dp_report, "DP verdict missing", removed(["verdict"])),
            (dp_report, "DP chart check missing", removed(["reference", "check"])),
            (engine_error, "error missing", removed(["error"])),
            (engine_error, "error of two lines", setting(["error"], "a.png: bad\nmore")),
            (engine_error, "error empty", setting(["error"], "")),
            (engine_error, "error with a code", setting(["code"], 0)),
            (engine_error, "scan missing", removed(["scan"])),
            (dp_error, "scan in place of the pair", setting(["scan"], "ref.png")),
            (dp_error, "target as a bare path", setting(["target"], "target.png")),
            (dp_error, "schema missing", removed(["schema"])),
        ]
        for make, what, change in cases:
            with self.subTest(what, object=make.__name__):
                obj = copy.deepcopy(make(self.version))
                self.assertTrue(self.validator.is_valid(obj), "the unchanged object is valid")
                change(obj)
                self.assertFalse(self.validator.is_valid(obj))

    def run_validator(self, objects_text):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "out.json"), "w", encoding="utf-8") as f:
                f.write(objects_text)
            return subprocess.run([sys.executable, VALIDATOR_SCRIPT, SCHEMA_PATH, folder], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)

    def test_the_validator_names_the_field_at_fault(self):
        bad = engine_report(self.version)
        bad["probes"][1]["code"] = "0"
        run = self.run_validator(json.dumps(bad, indent=2))
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn("out.json: $.probes[1].code: '0' is not of type 'integer'", run.stderr)

    def test_the_validator_reads_one_object_a_line(self):
        lines = [engine_report(self.version), engine_error(self.version), dp_error(self.version)]
        run = self.run_validator("".join(json.dumps(o) + "\n" for o in lines))
        self.assertEqual(run.returncode, 0, run.stderr)
        lines[1]["error"] = 2
        run = self.run_validator("".join(json.dumps(o) + "\n" for o in lines))
        self.assertEqual(run.returncode, 1)
        self.assertIn("out.json:2: $.error:", run.stderr)

    def test_the_validator_refuses_text_that_is_not_json(self):
        run = self.run_validator('{"schema": ')
        self.assertEqual(run.returncode, 1)
        self.assertIn("not JSON", run.stderr)

    def test_the_validator_skips_a_folder_without_output(self):
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run([sys.executable, VALIDATOR_SCRIPT, SCHEMA_PATH, folder], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        self.assertEqual(run.returncode, 77)


if __name__ == "__main__":
    SCHEMA_PATH, VALIDATOR_SCRIPT = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
