import os
import pathlib
import re

from conftest import BIN, run

README = pathlib.Path(os.environ.get("TORVEX_SOURCE", pathlib.Path(__file__).parents[2])) / "README.md"


def test_readme_example_runs(tmp_path, monkeypatch):
    section = README.read_text(encoding="utf-8").split("## Python\n", 1)[1].split("\n## ", 1)[0]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    monkeypatch.chdir(tmp_path)
    run(BIN / "torvex-make-sample", "cap.frm")
    exec(compile(example, "README.md", "exec"), {})
    assert (tmp_path / "luma.frm").exists() and (tmp_path / "cap.avi").exists()
