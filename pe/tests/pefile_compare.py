#!/usr/bin/python3
"""Checks a resaved PE file against its original with pefile, a reader
independent of ours: same sections, imports and exports, and with --aligned
a sane layout. With --entry FILE prints the 16 bytes at FILE's entry."""
import re
import sys

import pefile


def summary(path):
    pe = pefile.PE(path)
    warnings = [w for w in pe.get_warnings() if "suspicious" not in w.lower()]
    sections = []
    for s in pe.sections:
        data = s.get_data()[: s.Misc_VirtualSize].rstrip(b"\0")
        sections.append((s.Name.rstrip(b"\0"), s.VirtualAddress, s.Characteristics, data))
    imports = [
        (i.dll, [(f.name, f.ordinal if f.import_by_ordinal else None) for f in i.imports])
        for i in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    ]
    exports = [
        (e.ordinal, e.name, e.address)
        for e in getattr(getattr(pe, "DIRECTORY_ENTRY_EXPORT", None), "symbols", [])
    ]
    layout = []
    end = pe.OPTIONAL_HEADER.SizeOfHeaders
    for s in sorted(pe.sections, key=lambda s: s.PointerToRawData):
        if s.SizeOfRawData:
            layout.append(s.PointerToRawData >= end
                          and s.PointerToRawData % pe.OPTIONAL_HEADER.FileAlignment == 0
                          and s.PointerToRawData + s.SizeOfRawData <= len(pe.__data__))
            end = s.PointerToRawData + s.SizeOfRawData
    return pe, warnings, sections, imports, exports, layout


def main(original, resaved, aligned):
    _, known, sections, imports, exports, _ = summary(original)
    pe, warnings, sections2, imports2, exports2, layout = summary(resaved)
    failures = []
    # Warnings the original draws too are facts of the file, not of the save
    # (figures in them, like a share of zero bytes, may move a little).
    known = {re.sub(r"[0-9.]+", "#", w) for w in known}
    warnings = [w for w in warnings if re.sub(r"[0-9.]+", "#", w) not in known]
    if warnings:
        failures.append("pefile warnings: %s" % warnings)
    if sections != sections2:
        failures.append("sections differ")
    if imports != imports2:
        failures.append("imports differ")
    if exports != exports2:
        failures.append("exports differ")
    if aligned and not all(layout):
        failures.append("raw data overlaps the headers, is unaligned or runs past the end")
    if pe.OPTIONAL_HEADER.SizeOfImage % pe.OPTIONAL_HEADER.SectionAlignment:
        failures.append("SizeOfImage is not section-aligned")
    for f in failures:
        print("%s: %s" % (resaved, f))
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "--entry":
        pe = pefile.PE(sys.argv[2])
        print(pe.get_data(pe.OPTIONAL_HEADER.AddressOfEntryPoint, 16).hex())
        sys.exit(0)
    aligned = sys.argv[1] == "--aligned"
    sys.exit(main(*sys.argv[1 + aligned:3 + aligned], aligned))
