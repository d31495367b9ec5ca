// Test oracle: reads JSON lines {"label": string, "bytes": hex} on standard
// input and writes one JSON line per case with the decoded text as hex of
// its UTF-8: "builtin" from Node's own TextDecoder, "reference" from
// @exodus/bytes (a conforming implementation that passes the WPT encoding
// tests), each null when that decoder does not support the label or is not
// installed. Both decode in replacement mode and keep a byte order mark.
// A line without "bytes" asks for the encoding's name for the label instead:
// "builtin" is TextDecoder's encoding attribute, "reference" its
// normalizeEncoding (the standard's "get an encoding"); null for no encoding.
'use strict';
const fs = require('fs');
const path = require('path');
const readline = require('readline');

let referenceModule = null;
function loadReference() {
  const roots = [path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules')];
  if (process.env.NODE_PATH) roots.push(...process.env.NODE_PATH.split(path.delimiter));
  for (const root of roots) {
    const file = path.join(root, '@exodus', 'bytes', 'encoding.js');
    if (fs.existsSync(file)) {
      referenceModule = require(file);
      return referenceModule.TextDecoder;
    }
  }
  return null;
}

const Reference = loadReference();
const decoders = new Map();
function decoder(kind, Ctor, label) {
  const key = kind + ':' + label;
  if (!decoders.has(key)) {
    let d = null;
    try { d = new Ctor(label, { fatal: false, ignoreBOM: true }); } catch (e) {}
    decoders.set(key, d);
  }
  return decoders.get(key);
}
const hex = (d, bytes) => (d ? Buffer.from(d.decode(bytes), 'utf8').toString('hex') : null);

const out = [];
readline.createInterface({ input: process.stdin, crlfDelay: Infinity })
  .on('line', (line) => {
    if (!line) return;
    const c = JSON.parse(line);
    if (c.bytes === undefined) {
      let builtin = null;
      try { builtin = new TextDecoder(c.label).encoding; } catch (e) {}
      out.push(JSON.stringify({
        builtin,
        reference: referenceModule ? referenceModule.normalizeEncoding(c.label) : null,
        has_reference: referenceModule !== null,
      }));
      return;
    }
    const bytes = Buffer.from(c.bytes, 'hex');
    out.push(JSON.stringify({
      builtin: hex(decoder('builtin', TextDecoder, c.label), bytes),
      reference: Reference ? hex(decoder('reference', Reference, c.label), bytes) : null,
      has_reference: Reference !== null,
    }));
  })
  .on('close', () => process.stdout.write(out.join('\n') + '\n'));
