// Times one Node-based HTML minifier inside its own process, so that Node's
// start-up and module loading are not counted against it.
//
//   node node-minify.mjs TOOL RUNS OUTDIR INPUT...
//
// TOOL is html-minifier-terser, minify-html or swc-html. Each INPUT is a file
// or a folder (every *.html / *.htm below it). One run reads every input,
// minifies it and writes the result under OUTDIR (as the command-line tools
// do), one file after another on the main thread. Prints one JSON line:
// {"tool", "bytes", "files", "failed", "ms": [wall time of each run],
//  "cpuMs": [user + system CPU time of each run]}.
//
// Settings: each tool's own defaults for HTML, with the minification of
// embedded scripts and style sheets off, since Marklean leaves them alone.
// html-minifier-terser does nothing by default, so it gets the rewrites
// closest to ours (white space, attribute quotes, comments).
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [tool, runsText, outDir, ...inputs] = process.argv.slice(2);
const runs = Number(runsText);
if (!tool || !(runs > 0) || !outDir || inputs.length === 0) {
  console.error('usage: node node-minify.mjs TOOL RUNS OUTDIR INPUT...');
  process.exit(2);
}
const require = createRequire(path.resolve(process.env.PEERS_NODE_DIR ?? '.', 'index.js'));

let minifyOne;  // (Buffer) => Promise<Buffer|string> | Buffer|string
if (tool === 'html-minifier-terser') {
  const { minify } = require('html-minifier-terser');
  const options = {
    collapseWhitespace: true,
    removeAttributeQuotes: true,
    removeComments: true,
  };
  minifyOne = (buf) => minify(buf.toString('latin1'), options);
} else if (tool === 'minify-html') {
  const { minify } = require('@minify-html/node');
  const cfg = { minify_css: false, minify_js: false };
  minifyOne = (buf) => minify(buf, cfg);
} else if (tool === 'swc-html') {
  const { minifySync } = require('@swc/html');
  const options = { minifyJs: false, minifyCss: false, minifyJson: false };
  minifyOne = (buf) => minifySync(buf, options).code;
} else {
  console.error(`unknown tool ${tool}`);
  process.exit(2);
}

// Which files, relative to which root: the listing is not part of the run.
const jobs = [];
for (const input of inputs) {
  const stat = fs.statSync(input);
  if (stat.isDirectory()) {
    const walk = (dir) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory()) walk(full);
        else if (/\.html?$/i.test(entry.name)) jobs.push({ src: full, rel: path.relative(input, full) });
      }
    };
    walk(input);
  } else {
    jobs.push({ src: input, rel: path.basename(input) });
  }
}
jobs.sort((a, b) => (a.rel < b.rel ? -1 : a.rel > b.rel ? 1 : 0));
for (const dir of new Set(jobs.map((j) => path.dirname(path.join(outDir, j.rel))))) {
  fs.mkdirSync(dir, { recursive: true });
}

let bytes = 0;
let failed = 0;
const ms = [];
const cpuMs = [];
for (let run = 0; run < runs; run++) {
  bytes = 0;
  failed = 0;
  const start = process.hrtime.bigint();
  const cpuStart = process.cpuUsage();
  for (const job of jobs) {
    const input = fs.readFileSync(job.src);
    bytes += input.length;
    let output;
    try {
      output = await minifyOne(input);
    } catch (e) {
      failed++;
      if (run === 0 && failed <= 3) console.error(`${tool}: ${job.src}: ${String(e).split('\n')[0]}`);
      continue;
    }
    fs.writeFileSync(path.join(outDir, job.rel), typeof output === 'string' ? Buffer.from(output, 'latin1') : output);
  }
  ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  const cpu = process.cpuUsage(cpuStart);
  cpuMs.push((cpu.user + cpu.system) / 1e3);
}
console.log(JSON.stringify({ tool, bytes, files: jobs.length, failed, ms, cpuMs }));
