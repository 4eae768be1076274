// Serves a built page folder on 127.0.0.1 only: index.html, nelavi.js and nelavi.wasm, each
// gzip-compressed when the browser accepts it (compressed once, then kept). Used by
// `tools/web.sh serve` and by the browser test.
//   node web/serve.mjs DIR [PORT]      (PORT 0 or none: any free port; the address is printed)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.ico': 'image/x-icon' };
const compressible = new Set(['.html', '.js', '.wasm', '.webmanifest']);

export function serve(dir, port = 0) {
  const packed = new Map();  // path -> [mtime, gzipped body]
  const server = createServer(async (req, res) => {
    try {
      const wanted = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const path = normalize(join(dir, wanted === '/' ? 'index.html' : wanted));
      if (!path.startsWith(normalize(dir) + sep)) throw new Error('outside');
      const info = await stat(path);
      const type = extname(path);
      const headers = { 'Content-Type': types[type] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
      let body;
      if (compressible.has(type) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        let entry = packed.get(path);
        if (!entry || entry[0] !== info.mtimeMs) packed.set(path, entry = [info.mtimeMs, gzipSync(await readFile(path), { level: 9 })]);
        body = entry[1];
        headers['Content-Encoding'] = 'gzip';
        headers['Vary'] = 'Accept-Encoding';
      } else {
        body = await readFile(path);
      }
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      address: server.address().address,
      close: () => new Promise(done => { server.closeAllConnections?.(); server.close(done); }),
    }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!process.argv[2]) { console.error('usage: node serve.mjs DIR [PORT]'); process.exit(2); }
  try {
    const s = await serve(process.argv[2], Number(process.argv[3] || 0));
    console.log(`serving ${process.argv[2]} at ${s.url} (this machine only)`);
  } catch (e) {
    console.error(`serve: cannot listen on 127.0.0.1:${process.argv[3] || 0} (${e.code || e.message})`);
    process.exit(1);
  }
}
