#!/usr/bin/env python3
"""resource_bytes.py PROGRAM TYPE NAME: writes one resource's data to stdout.

Reads the resource directory on its own, so the tests do not check the
packer with the packer's reader. TYPE and NAME are names or numbers; the
first language found is taken."""
import struct
import sys


def main(path, want_type, want_name):
    data = open(path, 'rb').read()
    pe = struct.unpack_from('<I', data, 0x3c)[0]
    sections, opt_size = struct.unpack_from('<H12xH', data, pe + 6)
    opt = pe + 24
    rsrc_rva = struct.unpack_from('<I', data, opt + 96 + 8 * 2)[0]
    table = []
    for i in range(sections):
        _, _, va, raw_size, raw_ptr = struct.unpack_from('<8sIIII', data, opt + opt_size + 40 * i)
        table.append((va, raw_size, raw_ptr))

    def offset(rva):
        for va, size, ptr in table:
            if va <= rva < va + size:
                return ptr + rva - va
        raise SystemExit('address outside the sections')

    base = offset(rsrc_rva)

    def entries(at):
        named, ids = struct.unpack_from('<HH', data, base + at + 12)
        for k in range(named + ids):
            name, target = struct.unpack_from('<II', data, base + at + 16 + 8 * k)
            if name & 0x80000000:
                n = name & 0x7fffffff
                length = struct.unpack_from('<H', data, base + n)[0]
                key = data[base + n + 2:base + n + 2 + 2 * length].decode('utf-16-le')
            else:
                key = str(name)
            yield key, target & 0x7fffffff

    def find(at, key):
        for k, target in entries(at):
            if k.upper() == key.upper():
                return target
        raise SystemExit('no resource %s' % key)

    names = find(find(0, want_type), want_name)
    leaf = next(entries(names))[1]
    rva, size = struct.unpack_from('<II', data, base + leaf)
    sys.stdout.buffer.write(data[offset(rva):offset(rva) + size])


if __name__ == '__main__':
    main(*sys.argv[1:4])
