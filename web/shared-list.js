// The shared best list, for the page as the server of that list serves it: a box to tick,
// "Ergebnis in die gemeinsame Bestenliste eintragen", off until the player ticks it (the choice
// is kept in the browser). Once ticked, the recording the game keeps for a result that enters
// its best list (replays/NAME.rec in the page's storage) is sent to the server the page came
// from, which replays it and ranks what the replay gives; its answer is one line beside the
// box. Served from anywhere else (tools/web.sh serve), the page shows no box. The game's
// picture and its files are the same with the box ticked or not.
(function () {
  'use strict';
  const api = '/api/v1/results';
  const chosen = 'nelaviSharedList';
  let box = null, line = null;

  function tell(text) { if (line) line.textContent = text; }

  // The kept recording of a result: written as a temporary file and renamed to its name in
  // replays/; the last games that entered nothing (last-N.rec) and files being written are not.
  function keptResult(path) {
    const m = /^\/data\/replays\/([^/]+\.rec)$/.exec(typeof path === 'string' ? path : '');
    return m && !m[1].startsWith('.') && !/^last-\d+\.rec$/.test(m[1]) ? m[1] : null;
  }

  function send(name, path) {
    if (!box || !box.checked) return;
    let body;
    try { body = FS.readFile(path); } catch (e) { tell(`${name}: nicht gesendet, die Aufnahme ist nicht lesbar.`); return; }
    tell(`${name}: wird an die gemeinsame Bestenliste gesendet …`);
    fetch(api, { method: 'POST', body, headers: { 'Content-Type': 'application/octet-stream' } })
      .then(r => r.json().catch(() => ({})).then(j => ({ status: r.status, j, retry: r.headers.get('Retry-After') })))
      .then(({ status, j, retry }) => {
        if ((status === 200 || status === 201) && Number.isInteger(j.place) && typeof j.name === 'string')
          tell(`Gemeinsame Bestenliste: Platz ${j.place}, ${j.points} Punkte von ${j.name}` + (j.duplicate ? ' (war schon eingetragen)' : ''));
        else if (status === 422)
          tell(`Nicht eingetragen: ${typeof j.reason_de === 'string' ? j.reason_de : 'die Aufnahme belegt das Ergebnis nicht'}`);
        else if (status === 413) tell('Nicht eingetragen: die Aufnahme ist zu groß.');
        else if (status === 429 || status === 503)
          tell('Die gemeinsame Bestenliste nimmt gerade nichts an' + (retry ? `, bitte in ${retry} s noch einmal` : '') + '.');
        else tell(`Die gemeinsame Bestenliste antwortet mit ${status}: nicht eingetragen.`);
      })
      .catch(() => tell('Die gemeinsame Bestenliste ist nicht erreichbar: nicht eingetragen.'));
  }

  // Every rename in the data directory passes here too: a kept result is sent once it has its name.
  function watchFiles() {
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const r = rename.apply(this, arguments);
      const name = keptResult(to);
      if (name) setTimeout(() => send(name, to), 0);
      return r;
    };
  }
  if (typeof FS !== 'undefined' && FS.rename) watchFiles();
  else (Module.preRun = Module.preRun || []).push(watchFiles);

  // The box only where the server of the shared list answers.
  fetch(api + '?period=all&limit=1', { headers: { Accept: 'application/json' } })
    .then(r => (r.ok ? r.json() : Promise.reject(r.status)))
    .then(() => {
      const where = document.getElementById('bottom') || document.body;
      const row = document.createElement('div');
      row.id = 'shared';
      row.style.cssText = 'margin-top:4px;font-size:13px';
      const label = document.createElement('label');
      box = document.createElement('input');
      box.type = 'checkbox';
      box.id = 'shared-box';
      try { box.checked = localStorage.getItem(chosen) === '1'; } catch { box.checked = false; }
      box.addEventListener('change', () => { try { localStorage.setItem(chosen, box.checked ? '1' : '0'); } catch { /* kept for this page only */ } });
      label.append(box, ' Ergebnis in die gemeinsame Bestenliste eintragen');
      line = document.createElement('span');
      line.id = 'shared-answer';
      line.setAttribute('role', 'status');
      line.style.marginLeft = '8px';
      row.append(label, line);
      where.append(row);
    })
    .catch(() => { /* not served by the shared list's server: no box */ });
})();
