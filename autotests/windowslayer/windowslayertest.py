#!/usr/bin/python3
"""Cross-builds the Windows layer of the library (the entry point, the
VellPublic class and the manifest resource) into a 32-bit PE DLL with
mingw-w64, and checks the image with pefile.

Qt is not available for Windows here, so the registry and the free functions
are not part of this DLL. VellPublic's class is taken from the public header
as it stands; the header's Qt includes are replaced by a stand-in qglobal.h
that gives Q_DECL_EXPORT / Q_DECL_IMPORT their Windows meaning.

Exits with 77 (a skip for ctest) when the cross tools or pefile are missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

SKIP = 77
TRIPLET = "i686-w64-mingw32"

IMAGE_FILE_MACHINE_I386 = 0x014C
IMAGE_FILE_DLL = 0x2000
PE32_MAGIC = 0x10B
RT_VERSION = 16
RT_MANIFEST = 24
LANG_EN_US = 1033

# VellPublic's members as this compiler spells them: the constructor
# (complete and base object), copy assignment, move assignment.
EXPECTED_EXPORTS = {
    "_ZN10VellPublicC1Ev",
    "_ZN10VellPublicC2Ev",
    "_ZN10VellPublicaSERKS_",
    "_ZN10VellPublicaSEOS_",
}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"

dll_path = None
symbols = {}  # name -> virtual address, from the image's COFF symbol table


def tool(name):
    return shutil.which(f"{TRIPLET}-{name}")


def run(*command, cwd=None):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stdout}{result.stderr}")
    return result.stdout


def vellpublic_class(header_text):
    """The declaration of class VellPublic, with its doc comment."""
    match = re.search(r"(?:/\*\*(?:(?!\*/).)*\*/\s*)?class\s+VELLPUBLIC_EXPORT\s+VellPublic\b.*?\n};\n",
                      header_text, re.S)
    if not match:
        sys.exit("no 'class VELLPUBLIC_EXPORT VellPublic { ... };' in vellpublic.h")
    return match.group(0)


def build(source_dir, work_dir):
    """Builds VellPublic.dll in work_dir and returns its path."""
    os.makedirs(work_dir, exist_ok=True)
    module = os.path.join(source_dir, "src", "module")
    include = os.path.join(source_dir, "include")
    standin = os.path.join(source_dir, "autotests", "windowslayer", "qtstandin")

    # vellpublic.cpp includes "vellpublic.h"; this one holds only the class.
    generated = os.path.join(work_dir, "include")
    os.makedirs(generated, exist_ok=True)
    with open(os.path.join(include, "vellpublic.h"), encoding="utf-8") as f:
        declaration = vellpublic_class(f.read())
    with open(os.path.join(generated, "vellpublic.h"), "w", encoding="utf-8") as f:
        f.write("#ifndef VELLPUBLIC_H\n#define VELLPUBLIC_H\n\n#include \"vellpublic_export.h\"\n\n"
                + declaration + "\n#endif\n")

    cxx = [tool("g++"), "-std=c++17", "-O2", "-Wall", "-Wextra", "-Wpedantic", "-Werror"]
    objects = []
    for source, flags in (("dllmain.cpp", []),
                          ("vellpublic.cpp", ["-DVELLPUBLIC_LIBRARY", "-I", generated, "-I", include,
                                              "-I", standin])):
        obj = os.path.join(work_dir, source + ".obj")
        run(*cxx, *flags, "-c", os.path.join(module, source), "-o", obj)
        objects.append(obj)
    res = os.path.join(work_dir, "vellpublic.res.obj")
    run(tool("windres"), "--include-dir", module, "-O", "coff", "-i", os.path.join(module, "vellpublic.rc"),
        "-o", res)
    objects.append(res)

    dll = os.path.join(work_dir, "VellPublic.dll")
    # The language runtime is linked in, as an MSVC build links its own.
    run(tool("g++"), "-shared", "-static-libgcc", "-static-libstdc++", "-o", dll, *objects)

    for line in run(tool("nm"), dll).splitlines():
        fields = line.split()
        if len(fields) == 3:
            symbols[fields[2]] = int(fields[0], 16)
    dllmain_objects = run(tool("nm"), "--defined-only", objects[0])
    if "_DllMain@12" not in dllmain_objects:
        sys.exit("dllmain.cpp defines no stdcall DllMain(HINSTANCE, DWORD, LPVOID)")
    return dll


class WindowsLayerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import pefile
        cls.pe = pefile.PE(dll_path)
        cls.base = cls.pe.OPTIONAL_HEADER.ImageBase

    def function_bytes(self, name):
        """The code of the function at symbol name, up to the next symbol."""
        start = symbols[name]
        end = min(address for address in symbols.values() if address > start)
        return self.pe.get_data(start - self.base, end - start)

    def test_image_is_a_32_bit_x86_dll(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_I386)
        self.assertTrue(self.pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, PE32_MAGIC)

    def test_manifest_is_the_only_resource(self):
        types = [entry.id for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries]
        self.assertNotIn(RT_VERSION, types, "a version resource")
        self.assertEqual(types, [RT_MANIFEST])

    def manifest(self):
        (manifests,) = [e for e in self.pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == RT_MANIFEST]
        self.assertEqual([e.id for e in manifests.directory.entries], [2])
        languages = manifests.directory.entries[0].directory.entries
        self.assertEqual([e.id for e in languages], [LANG_EN_US])
        data = languages[0].data.struct
        return self.pe.get_data(data.OffsetToData, data.Size)

    def test_manifest_requires_administrator_without_ui_access(self):
        root = ET.fromstring(self.manifest())
        self.assertEqual(root.tag, ASM_V1 + "assembly")
        levels = root.findall(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                              f"{ASM_V3}requestedExecutionLevel")
        self.assertEqual(len(levels), 1)
        self.assertEqual(levels[0].attrib, {"level": "requireAdministrator", "uiAccess": "false"})

    def test_exports_exactly_the_vellpublic_members(self):
        names = {e.name.decode() for e in self.pe.DIRECTORY_ENTRY_EXPORT.symbols}
        self.assertEqual(names, EXPECTED_EXPORTS)

    def test_needs_only_the_kernel_and_the_c_runtime(self):
        dlls = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertEqual(dlls, {"kernel32.dll", "msvcrt.dll"})

    def test_entry_point_is_the_runtime_start_up_that_calls_dllmain(self):
        # The loader enters the runtime's start-up, which builds the static
        # objects and then calls DllMain, as MSVC's _DllMainCRTStartup does.
        self.assertEqual(self.pe.OPTIONAL_HEADER.AddressOfEntryPoint + self.base, symbols["_DllMainCRTStartup@12"])
        startup = symbols["___DllMainCRTStartup"]
        code = self.function_bytes("___DllMainCRTStartup")
        targets = {startup + i + 5 + int.from_bytes(code[i + 1:i + 5], "little", signed=True)
                   for i in range(len(code) - 4) if code[i] == 0xE8}
        self.assertIn(symbols["_DllMain@12"], targets, "the start-up never calls DllMain")

    def test_dllmain_calls_disable_thread_library_calls(self):
        (kernel32,) = [e for e in self.pe.DIRECTORY_ENTRY_IMPORT if e.dll.decode().lower() == "kernel32.dll"]
        slots = [i.address for i in kernel32.imports if i.name == b"DisableThreadLibraryCalls"]
        self.assertEqual(len(slots), 1, "DisableThreadLibraryCalls is not imported from KERNEL32")
        # call dword ptr [slot]
        call = b"\xff\x15" + slots[0].to_bytes(4, "little")
        self.assertIn(call, self.function_bytes("_DllMain@12"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args, rest = parser.parse_known_args()

    missing = [f"{TRIPLET}-{name}" for name in ("g++", "windres", "nm") if not tool(name)]
    try:
        import pefile  # noqa: F401
    except ImportError:
        missing.append("pefile for this Python (Debian: python3-pefile)")
    if missing:
        print("Skipped: missing " + ", ".join(missing) + " (scripts/setup.sh test installs them)")
        return SKIP

    global dll_path
    dll_path = build(os.path.abspath(args.source_dir), os.path.abspath(args.work_dir))
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
