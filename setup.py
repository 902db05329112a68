"""Builds the Python module with the project's CMake for the Python that
runs this, and puts the codec module where the extension looks for it
(PREFIX/lib/torvex)."""

import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).parent.resolve()
# The wheel's layout under the environment's prefix: the package in
# PACKAGES, the codec module in lib/torvex.
PACKAGES = f"lib/python{sys.version_info.major}.{sys.version_info.minor}/site-packages"
CODEC = pathlib.Path("build/setuptools/codec/torvex_codec.so")
VERSION = re.search(r"project\(Torvex VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                        "-DBUILD_TESTING=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-DTORVEX_PYTHON_INSTALL_DIR={PACKAGES}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_torvex"], check=True)
        built = next((build / PACKAGES / "torvex").glob("_torvex*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built, target)
        CODEC.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(build / "lib" / "torvex" / CODEC.name, CODEC)


# setuptools' own build files stay in the build folder.
pathlib.Path("build/setuptools").mkdir(parents=True, exist_ok=True)
setup(
    version=VERSION,
    packages=["torvex"],
    package_dir={"": "python"},
    package_data={"torvex": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("torvex._torvex", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    data_files=[("lib/torvex", [str(CODEC)])],
    options={"build": {"build_base": "build/setuptools"}, "egg_info": {"egg_base": "build/setuptools"}},
)
