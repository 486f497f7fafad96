#!/usr/bin/python3
"""Checks of the built Windows executable, read as the operating system reads it.

    check_executable.py <check> --exe ombrevalline.exe --ico icons/icon.ico \
        --manifest resources/ombrevalline.manifest

Each check is one CTest case; it prints what differs and exits 1, or exits 0.
"""

import argparse
import struct
import sys
import xml.etree.ElementTree as ET

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
EN_US = 1033

# DLLs that every Windows installation carries. A MinGW runtime DLL (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1) or any other library would have to be shipped beside the executable.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "gdi32.dll", "kernel32.dll", "msvcrt.dll", "normaliz.dll", "ole32.dll", "oleaut32.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll",
    "ws2_32.dll",
}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def resources(pe):
    """{(type, name, language): data} of every resource, names and types as numbers."""
    found = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    expect(root is not None, "the executable has no resource directory")
    for rtype in root.entries:
        expect(rtype.name is None, f"resource type named by a string: {rtype.name}")
        for name in rtype.directory.entries:
            expect(name.name is None, f"resource of type {rtype.id} named by a string: {name.name}")
            for lang in name.directory.entries:
                entry = lang.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found[(rtype.id, name.id, lang.id)] = data
    return found


def resource(pe, rtype, name):
    """The data of resource <rtype>/<name> in whatever language (the directory check sees to
    the language), or None."""
    found = [data for (t, n, _), data in resources(pe).items() if (t, n) == (rtype, name)]
    expect(len(found) <= 1, f"resource {rtype}/{name} in {len(found)} languages")
    return found[0] if found else None


def check_directory(pe, args):
    expected = {(RT_ICON, n, EN_US) for n in range(1, 7)}
    expected |= {(RT_GROUP_ICON, 32512, EN_US), (RT_VERSION, 1, EN_US), (RT_MANIFEST, 1, EN_US)}
    actual = set(resources(pe))
    expect(actual == expected,
           f"resources differ: missing {sorted(expected - actual)}, extra {sorted(actual - expected)}")


def check_version(pe, args):
    fixed = pe.VS_FIXEDFILEINFO[0]
    fields = [
        ("Signature", 0xFEEF04BD), ("StrucVersion", 0x00010000),
        # 0.1.0.0: (major << 16 | minor), (patch << 16 | 0)
        ("FileVersionMS", 0x00000001), ("FileVersionLS", 0),
        ("ProductVersionMS", 0x00000001), ("ProductVersionLS", 0),
        ("FileFlagsMask", 0x3F), ("FileFlags", 0), ("FileOS", 0x40004),
        ("FileType", 1), ("FileSubtype", 0), ("FileDateMS", 0), ("FileDateLS", 0),
    ]
    wrong = [f"{name}={getattr(fixed, name):#x} want {want:#x}"
             for name, want in fields if getattr(fixed, name) != want]
    expect(not wrong, "fixed part: " + "; ".join(wrong))

    string_infos = [fi for group in pe.FileInfo for fi in group if fi.Key == b"StringFileInfo"]
    var_infos = [fi for group in pe.FileInfo for fi in group if fi.Key == b"VarFileInfo"]
    expect(len(string_infos) == 1, f"{len(string_infos)} StringFileInfo blocks, want 1")
    tables = string_infos[0].StringTable
    expect([t.LangID for t in tables] == [b"000004b0"],
           f"string tables {[t.LangID for t in tables]}, want [b'000004b0']")
    strings = list(tables[0].entries.items())
    want = [
        (b"CompanyName", b"ombrevalline"),
        (b"FileDescription", b"Ombrevalline"),
        (b"FileVersion", b"0.1.0"),
        (b"ProductName", b"Ombrevalline"),
        (b"ProductVersion", b"0.1.0"),
    ]
    expect(strings == want, f"strings {strings}, want exactly {want}")

    expect(len(var_infos) == 1, f"{len(var_infos)} VarFileInfo blocks, want 1")
    translations = [v.entry for v in var_infos[0].Var]
    expect(translations == [{b"Translation": "0x0000 0x04b0"}],
           f"translations {translations}, want language 0x0000 with code page 0x04b0")


def ico_images(path):
    """[(width, height, colours, reserved, planes, bits, image bytes)] of an .ico file."""
    data = open(path, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    expect((reserved, kind) == (0, 1), f"{path} is not an icon file")
    images = []
    for i in range(count):
        w, h, colours, res, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        images.append((w, h, colours, res, planes, bits, data[offset:offset + size]))
    return images


def check_icon_group(pe, args):
    group = resource(pe, RT_GROUP_ICON, 32512)
    expect(group is not None, "no icon group 32512")
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    expect((reserved, kind, count) == (0, 1, 6),
           f"group header reserved={reserved} type={kind} count={count}, want 0, 1, 6")
    expect(len(group) == 6 + 14 * count, f"group directory of {len(group)} bytes")

    source = ico_images(args.ico)
    expect(len(source) == 6, f"{args.ico} holds {len(source)} images, want 6")
    # Width and height in the order of the icon file; 0 stands for 256.
    sizes = [(32, 32), (16, 16), (24, 24), (48, 48), (64, 64), (0, 0)]
    for i in range(count):
        w, h, colours, res, planes, bits, size, name = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * i)
        where = f"entry {i + 1}"
        expect((w, h) == sizes[i], f"{where}: {w}x{h}, want {sizes[i][0]}x{sizes[i][1]}")
        expect((colours, res, planes, bits) == (0, 0, 1, 32),
               f"{where}: colours={colours} reserved={res} planes={planes} bits={bits}")
        expect(name == i + 1, f"{where}: names icon {name}, want {i + 1}")
        image = resource(pe, RT_ICON, name)
        expect(image is not None, f"{where}: icon {name} is missing")
        expect(size == len(image), f"{where}: says {size} bytes, the image has {len(image)}")
        expect(source[i][:2] == sizes[i], f"{args.ico} image {i + 1} is not {sizes[i]}")
        expect(image == source[i][6], f"{where}: icon {name} differs from image {i + 1} of {args.ico}")
        expect(image.startswith(b"\x89PNG\r\n\x1a\n"), f"{where}: icon {name} is not a PNG stream")


def check_manifest(pe, args):
    stored = resource(pe, RT_MANIFEST, 1)
    expect(stored is not None, "no manifest 1")
    source = open(args.manifest, "rb").read()
    expect(stored == source, f"the stored manifest differs from {args.manifest}")

    # The file itself: plain UTF-8 XML with nothing but the common-controls dependency.
    expect(not stored.startswith(b"\xef\xbb\xbf"), "the manifest starts with a byte-order mark")
    expect(not stored.lstrip().startswith(b"<?xml"), "the manifest has an XML declaration")
    stored.decode("utf-8")
    asm = "{urn:schemas-microsoft-com:asm.v1}"
    root = ET.fromstring(stored)
    expect(root.tag == asm + "assembly", f"root element {root.tag}")
    expect(root.attrib == {"manifestVersion": "1.0"}, f"assembly attributes {root.attrib}")
    tags = [e.tag.replace(asm, "") for e in root.iter()]
    expect(tags == ["assembly", "dependency", "dependentAssembly", "assemblyIdentity"],
           f"elements {tags}, want only the common-controls dependency")
    identity = root.find(f"{asm}dependency/{asm}dependentAssembly/{asm}assemblyIdentity")
    want = {
        "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
        "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
    }
    expect(identity.attrib == want, f"assemblyIdentity {identity.attrib}, want {want}")
    texts = [e.text.strip() for e in root.iter() if e.text and e.text.strip()]
    expect(not texts, f"text in the manifest: {texts}")


def check_image(pe, args):
    expect(pe.FILE_HEADER.Machine == 0x8664, f"machine {pe.FILE_HEADER.Machine:#x}, want x86-64")
    expect(pe.OPTIONAL_HEADER.Subsystem == 2,
           f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, want 2 (a windowed program, no console)")
    imports = [e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    imports += [e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    foreign = [dll for dll in imports
               if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-")]
    expect(imports, "the executable imports nothing")
    expect(not foreign, f"imports DLLs that Windows does not carry: {foreign}")


CHECKS = {
    "directory": check_directory,
    "version": check_version,
    "icon-group": check_icon_group,
    "manifest": check_manifest,
    "image": check_image,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--ico", required=True)
    parser.add_argument("--manifest", required=True)
    args = parser.parse_args()
    pe = pefile.PE(args.exe, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY[name] for name in (
            "IMAGE_DIRECTORY_ENTRY_RESOURCE", "IMAGE_DIRECTORY_ENTRY_IMPORT",
            "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT")])
    try:
        CHECKS[args.check](pe, args)
    except Failure as e:
        print(f"{args.check}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
