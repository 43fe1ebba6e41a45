#!/usr/bin/python3
"""Prints what python3-pefile reads of a PE file, one fact a line: section
names, every import, the entry bytes and the overlay's size and hash."""
import hashlib
import sys

import pefile

pe = pefile.PE(sys.argv[1])
print("sections", " ".join(s.Name.rstrip(b"\0").decode("latin-1") for s in pe.sections))
for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
    for f in entry.imports:
        print("import", entry.dll.decode(), f.name.decode() if f.name else f.ordinal)
print("entry", pe.get_data(pe.OPTIONAL_HEADER.AddressOfEntryPoint, 16).hex())
overlay = pe.get_overlay() or b""
print("overlay", len(overlay), hashlib.sha1(overlay).hexdigest())
print("size of image ok", pe.OPTIONAL_HEADER.SizeOfImage % pe.OPTIONAL_HEADER.SectionAlignment == 0)
