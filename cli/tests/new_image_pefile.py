"""Reads an image written by `evo new` with pefile, an independent PE reader,
and checks it is the one-section image of the new-file dialog's start values:
headers 0x200, image 0x2000, 0x1000 bytes of 0x90 at file offset 0x200.
usage: new_image_pefile.py FILE  (exit 0 when it is, 1 with the differences)"""
import sys

import pefile

pe = pefile.PE(sys.argv[1], fast_load=False)
data = open(sys.argv[1], "rb").read()
dos, fh, oh = pe.DOS_HEADER, pe.FILE_HEADER, pe.OPTIONAL_HEADER
expected = [
    ("e_magic", dos.e_magic, 0x5A4D), ("e_cblp", dos.e_cblp, 0x90), ("e_cp", dos.e_cp, 3),
    ("e_cparhdr", dos.e_cparhdr, 4), ("e_maxalloc", dos.e_maxalloc, 0xFFFF),
    ("e_sp", dos.e_sp, 0xB8), ("e_lfarlc", dos.e_lfarlc, 0x40), ("e_lfanew", dos.e_lfanew, 0x48),
    ("stub", data[0x40], 0xC3),
    ("Signature", pe.NT_HEADERS.Signature, 0x4550),
    ("Machine", fh.Machine, 0x14C), ("NumberOfSections", fh.NumberOfSections, 1),
    ("TimeDateStamp", fh.TimeDateStamp, 0), ("SizeOfOptionalHeader", fh.SizeOfOptionalHeader, 0xE0),
    ("Characteristics", fh.Characteristics, 0x10F),
    ("Magic", oh.Magic, 0x10B), ("SizeOfCode", oh.SizeOfCode, 0x1000),
    ("AddressOfEntryPoint", oh.AddressOfEntryPoint, 0x1000), ("BaseOfCode", oh.BaseOfCode, 0x1000),
    ("BaseOfData", oh.BaseOfData, 0x1000), ("ImageBase", oh.ImageBase, 0x400000),
    ("SectionAlignment", oh.SectionAlignment, 0x1000), ("FileAlignment", oh.FileAlignment, 0x200),
    ("MajorOperatingSystemVersion", oh.MajorOperatingSystemVersion, 4),
    ("MajorSubsystemVersion", oh.MajorSubsystemVersion, 4),
    ("SizeOfImage", oh.SizeOfImage, 0x2000), ("SizeOfHeaders", oh.SizeOfHeaders, 0x200),
    ("CheckSum", oh.CheckSum, 0), ("Subsystem", oh.Subsystem, 2),
    ("DllCharacteristics", oh.DllCharacteristics, 0),
    ("SizeOfStackReserve", oh.SizeOfStackReserve, 0x100000),
    ("SizeOfStackCommit", oh.SizeOfStackCommit, 0x1000),
    ("SizeOfHeapReserve", oh.SizeOfHeapReserve, 0x100000),
    ("SizeOfHeapCommit", oh.SizeOfHeapCommit, 0x1000),
    ("NumberOfRvaAndSizes", oh.NumberOfRvaAndSizes, 16),
    ("data directories", sum(d.VirtualAddress | d.Size for d in oh.DATA_DIRECTORY), 0),
    ("file size", len(data), 0x1200),
]
s = pe.sections[0]
expected += [
    ("Name", s.Name, b".text\0\0\0"), ("VirtualSize", s.Misc_VirtualSize, 0x1000),
    ("VirtualAddress", s.VirtualAddress, 0x1000), ("SizeOfRawData", s.SizeOfRawData, 0x1000),
    ("PointerToRawData", s.PointerToRawData, 0x200),
    ("section Characteristics", s.Characteristics, 0xE0000020),
    ("data", s.get_data(), b"\x90" * 0x1000),
    ("headers after the section table", data[0x168:0x200], bytes(0x200 - 0x168)),
]
wrong = [f"{name}: {actual!r:.40} instead of {want!r:.40}" for name, actual, want in expected
         if actual != want]
# pefile's packer heuristics are expected here: the file is mostly fill
# bytes, and the section is writable and executable by design.
expected_warnings = ("Byte 0x90 makes up", "Both IMAGE_SCN_MEM_WRITE and IMAGE_SCN_MEM_EXECUTE")
wrong += [f"pefile warns: {w}" for w in pe.get_warnings()
          if not any(e in w for e in expected_warnings)]
print("\n".join(wrong) or "ok")
sys.exit(1 if wrong else 0)
