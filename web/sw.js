// The page's offline copy: this build's files, kept together under the build's own version
// (tools/web.sh writes it in). A new build's worker fetches all of its files before it may take
// over, and removes the copies of older builds once it has; until then the old worker serves
// its own files, so a page never mixes files of two builds.
const version = '@VERSION@';
const cacheName = 'nelavi-' + version;
const files = ['./', 'index.html', 'nelavi.js', 'nelavi.wasm', 'touch.js', 'shared-list.js', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(cacheName).then(cache => cache.addAll(files.map(f => new Request(f, { cache: 'reload' })))));
});
self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(n => n.startsWith('nelavi-') && n !== cacheName).map(n => caches.delete(n))))
    .then(() => self.clients.claim()));
});
// The page asks the waiting worker to take over while no game runs in it.
self.addEventListener('message', event => { if (event.data === 'take over') self.skipWaiting(); });
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName)
    .then(cache => cache.match(request, { ignoreSearch: true }))
    .then(kept => kept || fetch(request)));
});
