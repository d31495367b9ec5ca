// Test oracle: reads JSON lines {"input": string, "base": string|null} on
// standard input and writes one JSON line per case: {"href", "pathname"} when
// Node's built-in URL parses it, {"failure": true} when it throws.
'use strict';
const readline = require('readline');
const out = [];
readline.createInterface({ input: process.stdin, crlfDelay: Infinity })
  .on('line', (line) => {
    if (!line) return;
    const c = JSON.parse(line);
    try {
      const url = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
      out.push(JSON.stringify({ href: url.href, pathname: url.pathname }));
    } catch (e) {
      out.push('{"failure":true}');
    }
  })
  .on('close', () => process.stdout.write(out.join('\n') + '\n'));
