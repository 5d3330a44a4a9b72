"""The built package: what kind of program Vantrel.exe is, what it imports,
the resources it carries, that it names no folder of the machine that built
it, and the zip that ships it.

Looks at the files only (binutils' objdump and icoutils' wrestool on the
host); runs nothing under Wine. The package folder is $VANTREL_DIST, by
default dist/Vantrel in the repository, with the zip beside it. The tests
are skipped when the package has not been built (tools/dist.sh).
"""
import os
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
DIST = Path(os.environ.get("VANTREL_DIST", REPO / "dist" / "Vantrel"))
EXE = DIST / "Vantrel.exe"
ZIP = DIST.parent / "Vantrel-1.02-x64.zip"
# The build folder that made the package: the test helper's.
BUILD = Path(os.environ.get("VANTREL_HELPER") or REPO / "build" / "vantrel_testhelper.exe").parent

ICON_GROUPS = [
    "ADARK_NUM_ON", "DARK_NUM_OFF", "DARK_CAPS_ON", "DARK_CAPS_OFF",
    "LIGHT_NUM_ON", "LIGHT_NUM_OFF", "LIGHT_CAPS_ON", "LIGHT_CAPS_OFF",
]

# DLLs that every Windows from Vista on carries; a static build needs no other.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "dwmapi.dll", "gdi32.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll",
    "msimg32.dll", "msvcrt.dll", "ncrypt.dll", "normaliz.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "secur32.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll", "wldap32.dll",
    "ws2_32.dll", "wsock32.dll",
}

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10
}


def tool(name, package):
    path = shutil.which(name)
    if not path:
        pytest.fail(f"{name} is missing (Debian package {package}; tools/install-packages.sh)")
    return path


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, timeout=60).stdout


@pytest.fixture(scope="module")
def exe():
    if not EXE.is_file():
        pytest.skip(f"no package at {DIST} (make dist)")
    return EXE


@pytest.fixture(scope="module")
def pe_header(exe):
    return run(tool("x86_64-w64-mingw32-objdump", "binutils-mingw-w64-x86-64"), "-p", str(exe)).decode()


def resource(exe, type_number):
    """The raw bytes of the first resource of a type."""
    return run(tool("wrestool", "icoutils"), "-x", "--raw", f"--type={type_number}", str(exe))


# ------------------------------------------------------------ the program

def test_is_a_64_bit_gui_program(pe_header):
    assert "file format pei-x86-64" in pe_header
    assert re.search(r"^Magic\s+020b\s+\(PE32\+\)", pe_header, re.M)
    assert re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", pe_header, re.M)


def test_imports_windows_system_dlls_only(pe_header):
    dlls = re.findall(r"^\s*DLL Name: (\S+)", pe_header, re.M)
    assert "KERNEL32.dll".lower() in {d.lower() for d in dlls}
    runtime = [d for d in dlls if re.match(r"(lib|zlib|mimalloc)", d, re.I)]
    assert not runtime, f"compiler or library DLLs imported: {runtime}"
    others = [d for d in dlls if d.lower() not in SYSTEM_DLLS and not d.lower().startswith("api-ms-win-")]
    assert not others, f"not a Windows system DLL: {others}"


# ---------------------------------------------------------------- icons

def test_icon_groups_are_the_eight_with_dark_num_on_first(exe):
    listing = run(tool("wrestool", "icoutils"), "-l", str(exe)).decode()
    groups = re.findall(r"--type=14 --name='?([^' ]+)'?", listing)
    assert groups, listing
    assert groups[0] == "ADARK_NUM_ON"  # the program's own icon in the shell
    assert sorted(groups) == sorted(ICON_GROUPS)


# -------------------------------------------------------- version record

def version_block(data, pos=0):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, children), and
    where it ends. Nodes start on 32-bit boundaries."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    size = value_length * 2 if value_type == 1 else value_length  # text is counted in characters
    value = data[p:p + size]
    p = (p + size + 3) & ~3
    children = []
    while p < end:
        child, child_end = version_block(data, p)
        children.append(child)
        p = (child_end + 3) & ~3
    return (key, value, children), end


@pytest.fixture(scope="module")
def version(exe):
    (key, fixed, children), _ = version_block(resource(exe, 16))
    assert key == "VS_VERSION_INFO"
    strings = {}
    for block_key, _, tables in children:
        if block_key == "StringFileInfo":
            for _, _, entries in tables:
                for name, value, _ in entries:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return fixed, strings


def test_version_record_numbers_are_1_0_2_0(version):
    fixed, _ = version
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    assert signature == 0xFEEF04BD
    assert (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF) == (1, 0, 2, 0)
    assert (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF) == (1, 0, 2, 0)


@pytest.mark.parametrize("name, text", [
    ("FileVersion", "1.02"),
    ("ProductVersion", "1.02"),
    ("ProductName", "Vantrel"),
    ("InternalName", "Vantrel"),
    ("OriginalFilename", "Vantrel.exe"),
    ("FileDescription", "Vantrel 1.02 (x64)"),
])
def test_version_record_texts(version, name, text):
    _, strings = version
    assert strings.get(name) == text


# -------------------------------------------------------------- manifest

@pytest.fixture(scope="module")
def manifest(exe):
    return ET.fromstring(resource(exe, 24))


def elements(root, name):
    """Elements of a local name, whatever their namespace."""
    return [e for e in root.iter() if e.tag.rsplit("}", 1)[-1] == name]


def test_manifest_asks_for_common_controls_6(manifest):
    wanted = [a for a in elements(manifest, "assemblyIdentity")
              if a.get("name") == "Microsoft.Windows.Common-Controls"]
    assert len(wanted) == 1
    assert wanted[0].get("version") == "6.0.0.0"
    assert wanted[0].get("publicKeyToken") == "6595b64144ccf1df"


def test_manifest_runs_as_invoker(manifest):
    levels = [e.get("level") for e in elements(manifest, "requestedExecutionLevel")]
    assert levels == ["asInvoker"]


def test_manifest_declares_system_dpi_awareness(manifest):
    aware = [(e.text or "").strip().lower() for e in elements(manifest, "dpiAware")]
    assert aware == ["true"]


def test_manifest_names_vista_to_10_as_supported(manifest):
    ids = [e.get("Id", "").lower() for e in elements(manifest, "supportedOS")]
    assert sorted(ids) == sorted(SUPPORTED_OS)


# --------------------------------------------------------- build machine

# An absolute Unix path: a slash, a named folder, a slash and more. A Windows
# program has no use for one, so in the package it is a path of the machine
# that built it: a source file named by an assertion, a library's default.
UNIX_PATH = re.compile(r"(?<![\w.:/\\~-])/\w[\w.+~-]*/(?:[\w.+~-]+/)*[\w.+~-]*")


def texts(data):
    """The runs of four or more printable characters, as ASCII and as UTF-16."""
    narrow = [t.decode("ascii") for t in re.findall(rb"[\x20-\x7e]{4,}", data)]
    wide = [t.decode("utf-16-le") for t in re.findall(rb"(?:[\x20-\x7e]\x00){4,}", data)]
    return narrow + wide


@pytest.mark.parametrize("text, found", [
    ("/root/.cache/vantrel-deps/src-r1/src-curl/lib/easy.c", "/root/.cache/vantrel-deps/src-r1/src-curl/lib/easy.c"),
    ("assertion failed: /work/Vantrel/indicator/main.cpp:12", "/work/Vantrel/indicator/main.cpp"),
    ("/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs/ca-certificates.crt"),
    ("/etc/ssl/certs", "/etc/ssl/certs"),
    ("src-curl/lib/easy.c", None),  # relative: the same on every machine
    ("./mingw-w64-libraries/winpthreads/src/rwlock.c", None),
    ("https://vantrel.example.org/download/", None),
    ("/vantrel.vsn", None),
    ("/../", None),
    ("text/html", None),
])
def test_unix_path_pattern(text, found):
    match = UNIX_PATH.search(text)
    assert (match.group() if match else None) == found


def build_folders():
    """The repository, the build folder and the dependencies it was given."""
    folders = [REPO, BUILD]
    cache = BUILD / "CMakeCache.txt"
    if cache.is_file():
        deps = re.search(r"^VANTREL_DEPS:PATH=(.+)$", cache.read_text(errors="replace"), re.M)
        if deps:
            folders.append(Path(deps.group(1)))
    return folders


def test_the_program_names_no_folder_of_the_building_machine(exe):
    data = exe.read_bytes()
    named = [form for folder in build_folders() for form in (str(folder), str(folder).replace("/", "\\"))
             if form.encode() in data or form.encode("utf-16-le") in data]
    assert named == [], f"{exe.name} names the build's folders"
    paths = sorted({m.group() for t in texts(data) for m in UNIX_PATH.finditer(t)})
    assert paths == [], f"{exe.name} holds paths of the machine that built it"


def test_the_pe_header_holds_no_link_time(exe):
    data = exe.read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    (stamp,) = struct.unpack_from("<I", data, pe + 8)  # TimeDateStamp of the file header
    assert stamp == 0


# ------------------------------------------------------------------- zip

def test_zip_holds_the_program(exe):
    if not ZIP.is_file():
        pytest.skip(f"no {ZIP.name} beside {DIST}")
    with zipfile.ZipFile(ZIP) as archive:
        assert archive.testzip() is None
        assert "Vantrel/Vantrel.exe" in archive.namelist()
        assert archive.read("Vantrel/Vantrel.exe") == exe.read_bytes()


def test_zip_entries_hold_nothing_of_the_building_machine(exe):
    if not ZIP.is_file():
        pytest.skip(f"no {ZIP.name} beside {DIST}")
    with zipfile.ZipFile(ZIP) as archive:
        entries = archive.infolist()
    names = [e.filename for e in entries]
    # In name order, not in the order this machine's folders listed them.
    assert names == sorted(names, key=lambda n: n.rstrip("/"))
    # No owner ids or Unix times in extra fields, one time for every entry.
    assert [e.filename for e in entries if e.extra] == []
    assert len({e.date_time for e in entries}) == 1
