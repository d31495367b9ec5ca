#!/usr/bin/env python3
"""Reads a WARC file (plain, or one gzip member per record) on its own and
prints one JSON line per record: its type, target, whether the block digest
and the framing hold, and the SHA-1 (base32, as CDX writes it) and SHA-256 of
an HTTP record's payload."""
import base64
import gzip
import hashlib
import json
import sys

path = sys.argv[1]
opener = gzip.open if path.lower().endswith('.gz') else open
with opener(path, 'rb') as f:
    data = f.read()

pos = 0
while pos < len(data):
    end = data.index(b'\r\n\r\n', pos)
    lines = data[pos:end].decode('utf-8').split('\r\n')
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(': ')
        headers[name] = value
    length = int(headers['Content-Length'])
    block = data[end + 4:end + 4 + length]
    after = data[end + 4 + length:end + 8 + length]
    algorithm, _, expected = headers['WARC-Block-Digest'].partition(':')
    record = {
        'version': lines[0],
        'type': headers.get('WARC-Type'),
        'target': headers.get('WARC-Target-URI'),
        'block_digest_ok': algorithm == 'sha256' and hashlib.sha256(block).hexdigest() == expected,
        'framing_ok': len(block) == length and after == b'\r\n\r\n',
    }
    if headers.get('Content-Type', '').startswith('application/http'):
        split = block.find(b'\r\n\r\n')
        payload = block[split + 4:]
        record['payload_sha1'] = base64.b32encode(hashlib.sha1(payload).digest()).decode()
        record['payload_sha256'] = hashlib.sha256(payload).hexdigest()
    print(json.dumps(record))
    pos = end + 8 + length
