// Says whether a Node version fits the "engines" of every package a package-lock.json installs on
// this machine (packages for another OS or CPU are left out, as npm leaves them out), so that a
// page build on too old a Node stops before it starts, naming the versions the packages need.
// Usage: node scripts/node-engines.cjs LOCK [--node-version vX.Y.Z] [--omit=dev]
//   --node-version  the version to check (default: the Node running this script)
//   --omit=dev      leave out the packages the lock marks "dev" (the tests' tools)
// Exits 0 when every package accepts the version, 3 when some do not (one line per range they
// need), 2 when the lock or a range cannot be read (1 is Node's own failure to run this).
// Written for any Node: it must run on the old ones it turns away.
'use strict';
var fs = require('fs');

function fail(message) {
  process.stderr.write('node-engines: ' + message + '\n');
  process.exit(2);
}

var args = process.argv.slice(2);
var lock_path = null;
var wanted = process.version;
var omit_dev = false;
for (var i = 0; i < args.length; i++) {
  if (args[i] === '--node-version' && i + 1 < args.length) wanted = args[++i];
  else if (args[i] === '--omit=dev') omit_dev = true;
  else if (lock_path === null && args[i].charAt(0) !== '-') lock_path = args[i];
  else fail('unknown argument "' + args[i] + '"');
}
if (lock_path === null) fail('usage: node-engines.cjs LOCK [--node-version vX.Y.Z] [--omit=dev]');

// A version as [major, minor, patch]; a partial one keeps only the parts it has (x, X or * ends it).
function parse_version(text, partial) {
  var m = /^v?(\d+|[xX*])(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?$/.exec(text);
  if (!m) return null;
  var parts = [];
  for (var k = 1; k <= 3 && m[k] !== undefined; k++) {
    if (!/^\d+$/.test(m[k])) break;
    parts.push(Number(m[k]));
  }
  if (!partial && parts.length !== 3) return null;
  return parts;
}

function compare(a, b) {
  for (var k = 0; k < 3; k++) if (a[k] !== b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

function fill(parts) {
  var out = parts.slice();
  while (out.length < 3) out.push(0);
  return out;
}

// The version just above every version a partial one stands for: 1.2 -> 1.3.0, 1 -> 2.0.0.
function bump(parts) {
  var out = parts.slice();
  out[out.length - 1] += 1;
  return fill(out);
}

// One comparator (">=20.19.0", "^20", "~1.2", "1.x") as a list of [operator, version] bounds.
function bounds(comparator) {
  var m = /^(>=|<=|>|<|=|\^|~)?(.*)$/.exec(comparator);
  var op = m[1] || '=';
  var parts = parse_version(m[2], true);
  if (parts === null) return null;
  if (parts.length === 0) return op === '<' || op === '>' ? [['<', [0, 0, 0]]] : [];
  var low = fill(parts);
  switch (op) {
    case '>=': return [['>=', low]];
    case '>': return parts.length === 3 ? [['>', low]] : [['>=', bump(parts)]];
    case '<': return [['<', low]];
    case '<=': return parts.length === 3 ? [['<=', low]] : [['<', bump(parts)]];
    case '=': return parts.length === 3 ? [['>=', low], ['<=', low]] : [['>=', low], ['<', bump(parts)]];
    case '~': return [['>=', low], ['<', bump(parts.slice(0, Math.min(parts.length, 2)))]];
    case '^': {
      // The first part that is not zero (or the last one given) may not change.
      var keep = 0;
      while (keep < parts.length - 1 && parts[keep] === 0) keep++;
      return [['>=', low], ['<', bump(parts.slice(0, keep + 1))]];
    }
  }
  return null;
}

function satisfies(version, range) {
  var alternatives = range.split('||');
  var readable = true;
  for (var a = 0; a < alternatives.length; a++) {
    var text = alternatives[a].trim();
    var hyphen = /^(\S+)\s+-\s+(\S+)$/.exec(text);
    var comparators = hyphen ? ['>=' + hyphen[1], '<=' + hyphen[2]]
      : text.replace(/(>=|<=|>|<|=|\^|~)\s+/g, '$1').split(/\s+/).filter(Boolean);
    var all = true;
    for (var c = 0; c < comparators.length; c++) {
      var list = bounds(comparators[c]);
      if (list === null) { readable = false; all = false; break; }
      for (var b = 0; b < list.length; b++) {
        var order = compare(version, list[b][1]);
        var op = list[b][0];
        if ((op === '>=' && order < 0) || (op === '>' && order <= 0) || (op === '<' && order >= 0) ||
            (op === '<=' && order > 0)) all = false;
      }
    }
    if (all) return true;
  }
  return readable ? false : null;
}

// npm installs a package only where its "os", "cpu" and "libc" lists (with "!name" to exclude) allow.
function allowed(list, current) {
  if (list === undefined) return true;
  list = [].concat(list);
  if (list.indexOf('!' + current) !== -1) return false;
  var positive = list.filter(function (entry) { return entry.charAt(0) !== '!'; });
  return positive.length === 0 || positive.indexOf(current) !== -1;
}

// The C library of this machine, as npm tells it for a package's "libc" list ("glibc" or "musl").
var libc = null;
if (process.platform === 'linux' && process.report && typeof process.report.getReport === 'function') {
  var header = process.report.getReport().header;
  libc = header.glibcVersionRuntime ? 'glibc' : 'musl';
}

var version = parse_version(String(wanted).trim(), false);
if (version === null) fail('"' + wanted + '" is not a Node version');
var lock;
try {
  lock = JSON.parse(fs.readFileSync(lock_path, 'utf8'));
} catch (e) {
  fail('cannot read ' + lock_path + ': ' + e.message);
}
if (!lock || typeof lock.packages !== 'object') fail(lock_path + ' has no "packages" (a lockfile of npm 7 or later)');

var needs = {};  // range -> the packages that need it
var unreadable = [];
Object.keys(lock.packages).sort().forEach(function (key) {
  var entry = lock.packages[key];
  if (key === '' || (omit_dev && entry.dev)) return;
  if (!allowed(entry.os, process.platform) || !allowed(entry.cpu, process.arch)) return;
  if (libc !== null && !allowed(entry.libc, libc)) return;
  var range = entry.engines && entry.engines.node;
  if (typeof range !== 'string') return;
  var name = key.replace(/^.*node_modules\//, '') + '@' + entry.version;
  var fits = satisfies(version, range);
  if (fits === null) unreadable.push(name + ' ("' + range + '")');
  else if (!fits) (needs[range] = needs[range] || []).push(name);
});
if (unreadable.length) fail('cannot read the Node range of ' + unreadable.join(', '));
var ranges = Object.keys(needs);
if (ranges.length === 0) process.exit(0);
var lines = ['Node v' + version.join('.') + ' does not fit the "engines" of packages in ' + lock_path + ':'];
ranges.forEach(function (range) {
  lines.push('  they need Node ' + range + ': ' + needs[range].join(', '));
});
process.stdout.write(lines.join('\n') + '\n');
process.exit(3);
