#!/usr/bin/python3
"""Checks the whole VellPublic.dll of a mingw-w64 cross build with pefile:
a 32-bit x86 DLL by that name; its exports, demangled, against the exported
surface; one manifest resource and nothing else; the DLLs it needs; and an
entry point that reaches DisableThreadLibraryCalls.

Exits with 77 (a skip for ctest) when pefile or the cross tools are missing.
"""

import argparse
import collections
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
RT_MANIFEST = 24
LANG_EN_US = 1033

# The exported surface as GCC spells it for Windows, demangled. It means the
# same 43 exports as an MSVC build; the spellings differ thus:
# - A constructor is exported once per variant, C1 and C2 (complete and base
#   object), a virtual destructor as D0, D1 and D2 (deleting, complete, base).
#   MSVC exports one constructor and one destructor, and for QPublicData's
#   default argument also a default-constructor closure (??_F), which GCC
#   does not have: the constructor with the argument serves both ways.
# - GCC exports the typeinfo object of the polymorphic QPublicData beside
#   its vtable (its name string stays inside); MSVC exports no type
#   information.
# - The tr() and trUtf8() of Q_OBJECT are inline in the class: MSVC exports
#   the inline members of a dllexport class, GCC emits and exports them only
#   where they are used, and the library uses neither; hosts inline them.
# - VellPublic's copy and move constructors are trivial and inline in both.
EXPECTED_EXPORTS = collections.Counter([
    "VellPublic::VellPublic()",  # C1
    "VellPublic::VellPublic()",  # C2
    "VellPublic::operator=(VellPublic const&)",
    "VellPublic::operator=(VellPublic&&)",

    "QPublicData::QPublicData(QObject*)",  # C1
    "QPublicData::QPublicData(QObject*)",  # C2
    "QPublicData::~QPublicData()",  # D0
    "QPublicData::~QPublicData()",  # D1
    "QPublicData::~QPublicData()",  # D2
    "QPublicData::Instance()",
    "QPublicData::Destory()",
    "QPublicData::m_spInstance",
    "vtable for QPublicData",
    "typeinfo for QPublicData",

    "QPublicData::staticMetaObject",
    "QPublicData::metaObject() const",
    "QPublicData::qt_metacast(char const*)",
    "QPublicData::qt_metacall(QMetaObject::Call, int, void**)",
    "QPublicData::qt_static_metacall(QObject*, QMetaObject::Call, int, void**)",

    "QPublicData::SetSystemType(int const&)",
    "QPublicData::IsAnalysisSystem()",
    "QPublicData::IsScoreSystem()",
    "QPublicData::AddErrorFile(QString const&)",
    "QPublicData::ClearErrorFilesList()",
    "QPublicData::GetErrorFiles(QStringList&)",

    "QPublicData::InitErrorIdRemark()",
    "QPublicData::GetRemarkByErrorId(int const&)",
    "QPublicData::GetRemarkByErrorId(int const&, QString&)",
    "QPublicData::GetStatusByType(int const&)",

    "QPublicData::InitProjectDBType()",
    "QPublicData::InitProjectJsonDBType()",
    "QPublicData::InitSubjectDBType()",
    "QPublicData::GetProjectDBType(QString const&)",
    "QPublicData::GetProjectJsonDBType(QString const&)",
    "QPublicData::GetSubjectByDBType(int const&)",

    "QPublicData::InitAnalyticSystem()",
    "QPublicData::InitEffectiveSystem()",
    "QPublicData::InitOnlineScoreType()",
    "QPublicData::AnalyticSystemName(int const&)",
    "QPublicData::GetEffectiveSystem(int const&)",
    "QPublicData::GetOnlineScoreType(QString const&, int&)",

    "GetDBTypeByFile(QString const&)",
    "Double2String(double const&, int const&)",
    "GetUnpackDirectory()",
    "DeleteFolder(QString const&)",
])

# By meaning: MSVC exports three that GCC does not (tr, trUtf8 and the
# default-constructor closure), GCC one (the typeinfo object).
MSVC_ONLY = 3
GCC_ONLY = {"typeinfo for QPublicData"}

# What the DLL may need: the kernel, the C runtime, Qt Core (not Qt Xml: the
# library reads XML itself), and the C++ runtime of mingw-w64 (libstdc++,
# libgcc and winpthread).
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll", "qt5core.dll",
                   "libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libwinpthread-1.dll"}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"

dll_path = None
hosts_page = None
dll_dirs = []


def tool(name):
    return shutil.which(f"{TRIPLET}-{name}")


def demangle(names):
    result = subprocess.run([tool("c++filt"), "--no-strip-underscore"], input="\n".join(names) + "\n", capture_output=True, text=True,
                            check=True)
    return result.stdout.splitlines()


def coff_symbols():
    """name -> virtual address, from the image's COFF symbol table."""
    symbols = {}
    out = subprocess.run([tool("nm"), dll_path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3:
            symbols[fields[2]] = int(fields[0], 16)
    return symbols


class WindowsLayerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import pefile
        cls.pe = pefile.PE(dll_path)
        cls.base = cls.pe.OPTIONAL_HEADER.ImageBase

    def test_image_is_a_32_bit_x86_dll_named_vellpublic(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_I386)
        self.assertTrue(self.pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, PE32_MAGIC)
        self.assertEqual(self.pe.DIRECTORY_ENTRY_EXPORT.name, b"VellPublic.dll")

    def test_exports_are_the_surface_and_nothing_else(self):
        exports = [e for e in self.pe.DIRECTORY_ENTRY_EXPORT.symbols]
        self.assertTrue(all(e.name for e in exports), "an export by ordinal only")
        names = demangle([e.name.decode() for e in exports])
        got = collections.Counter(names)
        self.assertEqual(sorted((got - EXPECTED_EXPORTS).elements()), [], "exports that leak")
        self.assertEqual(sorted((EXPECTED_EXPORTS - got).elements()), [], "missing exports")
        # By meaning, the same 43 as an MSVC build.
        self.assertEqual(len(set(EXPECTED_EXPORTS) - GCC_ONLY) + MSVC_ONLY, 43)

    def test_no_plain_named_entry_point(self):
        plain = [e.name.decode() for e in self.pe.DIRECTORY_ENTRY_EXPORT.symbols if not e.name.startswith(b"_Z")]
        self.assertEqual(plain, [])

    def test_manifest_is_the_only_resource(self):
        types = [entry.id for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries]
        self.assertEqual(types, [RT_MANIFEST], "a resource besides the manifest (a version resource?)")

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

    def test_needs_only_the_kernel_qt_and_the_runtimes(self):
        dlls = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(dlls, ALLOWED_IMPORTS)
        self.assertLessEqual({"kernel32.dll", "qt5core.dll"}, dlls)
        self.assertNotIn("qt5xml.dll", dlls)

    def test_hosts_page_lists_the_dlls_to_ship(self):
        # What a host ships: the DLL and every DLL it needs, directly or
        # through another, found in the Qt and runtime folders; those found
        # in none of them are Windows' own.
        import pefile
        if not hosts_page:
            self.skipTest("no --hosts-page")
        with open(hosts_page, encoding="utf-8") as page:
            text = page.read()
        listed = re.search(r"<!-- dlls-to-ship -->(.*?)<!-- /dlls-to-ship -->", text, re.S)
        self.assertIsNotNone(listed, "the page marks no list of DLLs to ship")
        listed = {name.lower() for name in re.findall(r"`([^`]+\.dll)`", listed.group(1))}

        def find(name):
            for folder in dll_dirs:
                for entry in os.listdir(folder):
                    if entry.lower() == name:
                        return os.path.join(folder, entry)
            return None

        needed = {os.path.basename(dll_path).lower()}
        todo = [self.pe]
        while todo:
            for entry in todo.pop().DIRECTORY_ENTRY_IMPORT:
                name = entry.dll.decode().lower()
                path = find(name)
                if path and name not in needed:
                    needed.add(name)
                    todo.append(pefile.PE(path, fast_load=False))
        self.assertEqual(sorted(listed), sorted(needed))

    def test_runtime_gives_the_image_a_tls_directory(self):
        # Why DisableThreadLibraryCalls fails in this build: the system keeps
        # thread notifications for an image with TLS callbacks. An MSVC build
        # of the library has none, and the call succeeds there.
        self.assertTrue(hasattr(self.pe, "DIRECTORY_ENTRY_TLS"))

    def test_entry_point_reaches_disable_thread_library_calls(self):
        symbols = coff_symbols()
        if "_DllMain@12" not in symbols:
            self.skipTest("the DLL carries no symbol table")
        # The loader enters the runtime's start-up, which builds the static
        # objects and then calls DllMain, as MSVC's _DllMainCRTStartup does.
        self.assertEqual(self.pe.OPTIONAL_HEADER.AddressOfEntryPoint + self.base, symbols["_DllMainCRTStartup@12"])
        start = symbols["_DllMain@12"]
        end = min(address for address in symbols.values() if address > start)
        code = self.pe.get_data(start - self.base, end - start)
        (kernel32,) = [e for e in self.pe.DIRECTORY_ENTRY_IMPORT if e.dll.decode().lower() == "kernel32.dll"]
        slots = [i.address for i in kernel32.imports if i.name == b"DisableThreadLibraryCalls"]
        self.assertEqual(len(slots), 1, "DisableThreadLibraryCalls is not imported from KERNEL32")
        # call dword ptr [slot]
        self.assertIn(b"\xff\x15" + slots[0].to_bytes(4, "little"), code)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dll", required=True)
    parser.add_argument("--hosts-page", help="docs/windows-hosts.md, whose list of DLLs to ship is checked")
    parser.add_argument("--dll-dirs", default="", help="the folders of the DLLs it needs, separated by ':'")
    args, rest = parser.parse_known_args()

    missing = [f"{TRIPLET}-{name}" for name in ("c++filt", "nm") if not tool(name)]
    try:
        import pefile  # noqa: F401
    except ImportError:
        missing.append("pefile for this Python (Debian: python3-pefile)")
    if missing:
        print("Skipped: missing " + ", ".join(missing) + " (scripts/setup.sh windows installs them)")
        return SKIP

    global dll_path, hosts_page, dll_dirs
    dll_path = args.dll
    hosts_page = args.hosts_page
    dll_dirs = [folder for folder in args.dll_dirs.split(":") if folder]
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
