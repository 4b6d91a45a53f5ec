#!/usr/bin/env python3
"""Writes a study-set package from a JSON description, with the zip and
openssl command-line tools, so that the reader is tested against packages
that our own writer did not make.

  make_package.py FIXTURE.json OUT.qv PASSPHRASE

FIXTURE holds "manifest" (the manifest keys to write; "md5Checksum" and the
database IV are filled in unless given), "database" (the decrypted
document), "files" (relative path under documents/ -> text) and optional
damage: "extra_entries" (entry name -> text, added with a raw zip writer so
that names such as ../evil.txt are kept), "zero_entries" (entry name ->
count of zero bytes, added deflated by zlib), "misstated_sizes" (entry name
-> the size its local and central headers then state), "flip_byte" (true:
one byte of data.enc changed after the checksum was taken).
"""
import base64
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import zipfile


def directory_md5(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name == "manifest.json":
                continue
            path = os.path.join(folder, name)
            files.append((os.path.relpath(path, root).replace("/", "\\"), path))
    files.sort(key=lambda item: item[0].encode("utf-16-be"))
    digest = hashlib.md5(b"").digest()
    for _, path in files:
        with open(path, "rb") as handle:
            line = os.path.basename(path) + ":" + hashlib.md5(handle.read()).hexdigest()
        digest = hashlib.md5(digest + line.encode("utf-8")).digest()
    return digest.hex()


def misstate_sizes(path, sizes):
    """Rewrites the uncompressed size that the local and the central header
    of each named entry state, leaving its data as it is."""
    with open(path, "rb") as handle:
        data = bytearray(handle.read())
    with zipfile.ZipFile(path) as archive:
        offsets = {info.filename: info.header_offset for info in archive.infolist()}
    end_of_directory = data.rindex(b"PK\x05\x06")
    central = struct.unpack_from("<I", data, end_of_directory + 16)[0]
    while data[central:central + 4] == b"PK\x01\x02":
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, central + 28)
        name = data[central + 46:central + 46 + name_length].decode("utf-8")
        if name in sizes:
            struct.pack_into("<I", data, central + 24, sizes[name])
            struct.pack_into("<I", data, offsets[name] + 22, sizes[name])
        central += 46 + name_length + extra_length + comment_length
    with open(path, "wb") as handle:
        handle.write(data)


def main():
    fixture_path, out_path, passphrase = sys.argv[1:4]
    with open(fixture_path, encoding="utf-8") as handle:
        fixture = json.load(handle)
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "database"))
        os.makedirs(os.path.join(work, "documents"))
        for relative, text in fixture.get("files", {}).items():
            path = os.path.join(work, "documents", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
        plain = os.path.join(work, "plain.json")
        with open(plain, "w", encoding="utf-8") as handle:
            json.dump(fixture["database"], handle, ensure_ascii=False)
        key = hashlib.sha256(passphrase.encode("utf-8")).hexdigest()
        iv = os.urandom(16)
        encrypted = os.path.join(work, "database", "data.enc")
        subprocess.run(["openssl", "enc", "-aes-256-cbc", "-K", key, "-iv", iv.hex(), "-in", plain,
                        "-out", encrypted], check=True)
        os.remove(plain)
        manifest = dict(fixture["manifest"])
        manifest.setdefault("database", {"file": "database/data.enc",
                                         "initialization_vector": base64.b64encode(iv).decode()})
        manifest.setdefault("md5Checksum", directory_md5(work))
        if fixture.get("flip_byte"):
            with open(encrypted, "r+b") as handle:
                first = handle.read(1)
                handle.seek(0)
                handle.write(bytes([first[0] ^ 0xFF]))
        with open(os.path.join(work, "manifest.json"), "w", encoding="utf-8") as handle:
            json.dump(manifest, handle, ensure_ascii=False, separators=(",", ":"))
        out_path = os.path.abspath(out_path)
        if os.path.exists(out_path):
            os.remove(out_path)
        subprocess.run(["zip", "-qr", out_path, "."], cwd=work, check=True)
    if fixture.get("extra_entries"):
        with zipfile.ZipFile(out_path, "a") as archive:
            for name, text in fixture["extra_entries"].items():
                archive.writestr(zipfile.ZipInfo(name), text)
    if fixture.get("zero_entries"):
        with zipfile.ZipFile(out_path, "a", compression=zipfile.ZIP_DEFLATED) as archive:
            for name, count in fixture["zero_entries"].items():
                archive.writestr(name, bytes(count))
    if fixture.get("misstated_sizes"):
        misstate_sizes(out_path, fixture["misstated_sizes"])


if __name__ == "__main__":
    main()
