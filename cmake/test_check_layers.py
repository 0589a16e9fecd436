"""The layer check refuses upward includes and lets downward and sideways ones through."""

import tempfile
import unittest
from pathlib import Path

import check_layers


class CheckLayersTest(unittest.TestCase):
    def test_includes_by_layer(self):
        cases = [
            # (file, include, refused)
            ("core/cad/pdf2cad.cpp", "service/dispatcher.hpp", True),
            ("core/cad/pdf2cad.cpp", "service/converter_registry.hpp", True),
            ("core/common/files.cpp", "core/page_text/page_text.hpp", True),
            ("service/progress.cpp", "core/cad/cad2pdf.hpp", True),
            ("service/dispatcher.cpp", "cli/cli_args.hpp", True),
            ("core/common/text.cpp", "shell/open_item.hpp", True),
            ("core/cad/pdf2cad.cpp", "service/convert_request.hpp", False),
            ("core/cad/pdf2cad.cpp", "core/page_text/page_text.hpp", False),
            ("core/cad/pdf2cad.cpp", "core/common/conversion_error.hpp", False),
            ("service/converter_registry.cpp", "core/cad/pdf2cad.hpp", False),
            ("shell/ipc_bridge.cpp", "service/dispatcher.hpp", False),
            ("service/feature_manifest.hpp", "feature_manifest_data.hpp", False),
        ]
        for source, include, refused in cases:
            with self.subTest(source=source, include=include), tempfile.TemporaryDirectory() as tmp:
                root = Path(tmp)
                for rel, text in ((include, "#pragma once\n"), (source, f'#include "{include}"\n')):
                    (root / rel).parent.mkdir(parents=True, exist_ok=True)
                    (root / rel).write_text(text)
                found = check_layers.violations(root)
                self.assertEqual(bool(found), refused, found)
                if refused:
                    self.assertIn(f"src/{source}:1:", found[0])

    def test_sibling_include_counts_as_its_path(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            (root / "service").mkdir()
            (root / "service/dispatcher.hpp").write_text("#pragma once\n")
            (root / "service/progress.cpp").write_text('#include "dispatcher.hpp"\n')
            self.assertEqual(len(check_layers.violations(root)), 1)

    def test_the_tree_itself_passes(self):
        self.assertEqual(check_layers.violations(Path(__file__).resolve().parent.parent / "src"), [])


if __name__ == "__main__":
    unittest.main()
