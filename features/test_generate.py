"""Checks of the manifest generator: the committed catalogue is current, broken entries are refused."""

import copy
import json
import unittest

import generate


def small_manifest():
    return {
        "colors": {"word": "#5B9BD5"},
        "categories": ["pdf-export"],
        "features": [{
            "id": "pdf2word", "category": "pdf-export", "accept": [".pdf"], "multiple": True,
            "title": "T", "desc": "D", "shortDesc": "S", "icon": "FileText", "color": "word",
            "badge": "W",
            "options": [
                {"key": "mode", "label": "L", "type": "select", "default": "a",
                 "choices": [{"value": "a", "label": "A"}, {"value": "b", "label": "B"}]},
                {"key": "n", "label": "N", "type": "number", "default": 1,
                 "shownWhen": {"key": "mode", "value": "a"}},
                {"key": "bin", "type": "text", "hidden": True},
            ],
        }],
    }


class ManifestTest(unittest.TestCase):
    def test_committed_files_are_current(self):
        manifest = generate.load()
        with open(generate.TS_DEFAULT, encoding="utf-8") as f:
            self.assertEqual(f.read(), generate.render_ts(manifest))

    def test_small_manifest_renders(self):
        raw = small_manifest()
        raw["features"][0]["readsOutputName"] = True
        raw["features"][0]["options"].append({"key": "secret", "label": "P", "type": "password"})
        manifest = generate.validate(raw)
        ts = generate.render_ts(manifest)
        cpp = generate.render_cpp(manifest)
        # Hidden options reach the C++ table only.
        self.assertNotIn("'bin'", ts)
        self.assertIn('{"bin", OptionType::Text, true, "", "", ""}', cpp)
        self.assertIn("shownWhen: { key: 'mode', value: 'a' }", ts)
        # Defaults and conditions reach the back end as JSON text.
        self.assertIn('{"n", OptionType::Number, false, "1", "mode", "\\"a\\""}', cpp)
        # A password is text to the converter and a masked field to the window.
        self.assertIn('{"secret", OptionType::Text, false, "", "", ""}', cpp)
        self.assertIn("type: 'password'", ts)
        # Flags reach the window only when set.
        self.assertIn("readsOutputName: true,", ts)
        self.assertNotIn("joinsInputs", ts)

    def test_faults_are_refused_with_the_entry_named(self):
        def feature(m):
            return m["features"][0]

        def option(m, i=0):
            return feature(m)["options"][i]

        cases = [
            ("duplicate id", lambda m: m["features"].append(copy.deepcopy(feature(m))),
             "feature pdf2word: id appears twice"),
            ("upper-case id", lambda m: feature(m).update(id="PDF2word"), "id must be lower-case"),
            ("unknown category", lambda m: feature(m).update(category="x"), "category"),
            ("extension without dot", lambda m: feature(m).update(accept=["pdf"]), "accept entry 'pdf'"),
            ("unknown colour", lambda m: feature(m).update(color="teal"), "color must name"),
            ("long badge", lambda m: feature(m).update(badge="WW"), "badge must be one character"),
            ("flag that is not a boolean", lambda m: feature(m).update(joinsInputs="yes"),
             "joinsInputs must be true or false"),
            ("unknown option type", lambda m: option(m).update(type="bool"), "option mode: type must be"),
            ("default outside choices", lambda m: option(m).update(default="c"), "default is not one of"),
            ("string default of a number", lambda m: option(m, 1).update(default="1"), "needs a number"),
            ("choices on a number", lambda m: option(m, 1).update(choices=[]), "only a select"),
            ("duplicate option key", lambda m: option(m, 1).update(key="mode"), "key appears twice"),
            ("shownWhen on a later key", lambda m: option(m, 1).update(shownWhen={"key": "bin", "value": 1}),
             "shownWhen must name"),
            ("visible option without label", lambda m: option(m).pop("label"), "needs a label"),
            ("empty output name", lambda m: feature(m).update(outputs=[{"name": ""}]),
             "every output needs a file name without a folder"),
            ("output name in a folder", lambda m: feature(m).update(outputs=[{"name": "x/{stem}.pdf"}]),
             "every output needs a file name without a folder"),
            ("output when on an unknown option",
             lambda m: feature(m).update(outputs=[{"name": "{stem}.pdf", "when": {"kind": "a"}}]),
             "an output's when names 'kind'"),
        ]
        for name, breaks, message in cases:
            with self.subTest(name):
                manifest = small_manifest()
                breaks(manifest)
                with self.assertRaises(generate.ManifestError) as caught:
                    generate.validate(json.loads(json.dumps(manifest)))
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
