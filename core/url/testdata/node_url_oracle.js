// Test oracle: reads JSON lines {"input": string, "base": string|null} on
// standard input and writes one JSON line per case: {"href", "hostname", "pathname"} when
// Node's built-in URL parses it, {"failure": true} when it throws. With
// "setter" and "value" too, that attribute of the parsed URL is set first.
'use strict';
const readline = require('readline');
const out = [];
readline.createInterface({ input: process.stdin, crlfDelay: Infinity })
  .on('line', (line) => {
    if (!line) return;
    const c = JSON.parse(line);
    try {
      const url = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
      if (c.setter) url[c.setter] = c.value;
      out.push(JSON.stringify({ href: url.href, hostname: url.hostname, pathname: url.pathname }));
    } catch (e) {
      out.push('{"failure":true}');
    }
  })
  .on('close', () => process.stdout.write(out.join('\n') + '\n'));
