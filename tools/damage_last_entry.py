#!/usr/bin/env python3
"""damage_last_entry.py ZIP: flips a byte in the middle of the data of the
archive's last entry that has data (after an encryption header), so that its
CRC no longer matches; prints the entry's name. For tests and benchmarks of a
package that fails at its end."""
import sys
import zipfile

path = sys.argv[1]
last = [i for i in zipfile.ZipFile(path).infolist() if i.compress_size > 16][-1]
with open(path, "r+b") as f:
    f.seek(last.header_offset)
    header = f.read(30)
    data = last.header_offset + 30 + int.from_bytes(header[26:28], "little") + int.from_bytes(header[28:30], "little")
    at = data + 12 + (last.compress_size - 12) // 2
    f.seek(at)
    byte = f.read(1)[0]
    f.seek(at)
    f.write(bytes([byte ^ 0xFF]))
print(last.filename)
