// Reference answers for the URL tests from Node's WHATWG URL.
// Reads one JSON object per line on stdin: {"input": "...", "base": "..." or null}.
// Writes one line per input: "ok <href>" or "fail <Node's message>".
'use strict';
const lines = require('fs').readFileSync(0, 'utf8').split('\n');
const out = [];
for (const line of lines) {
  if (line.trim() === '') continue;
  const { input, base } = JSON.parse(line);
  try {
    const url = base === null || base === undefined ? new URL(input) : new URL(input, base);
    out.push('ok ' + url.href);
  } catch (e) {
    out.push('fail ' + String(e.message).replace(/\s+/g, ' '));
  }
}
process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
