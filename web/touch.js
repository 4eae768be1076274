// Play by touch: a swipe anywhere on the picture gives the cursor key of its direction (one
// key for each change of direction, a dead zone so that a tap is no swipe), a tap on a key of
// the game's key bar gives that key (the game itself says where its keys are), a d-pad and a
// strip of the keys no bar shows beside the picture, and the phone's own keyboard for a name.
// A key pressed on a keyboard hides the controls; a touch shows them again.
(() => {
  const body = document.body;
  const canvas = document.getElementById('screen');
  const controls = document.getElementById('touch');
  const typing = document.getElementById('typing');
  // A swipe counts once the finger has moved this share of the picture's shorter side (and
  // at least 10 CSS pixels): small slips of a tap stay taps.
  const kDeadShare = 0.04;

  const ready = () => typeof Module === 'object' && Module.calledRun && window.nelaviRunning && window.nelaviRunning();
  // Each key given is logged with the moment of its touch and the moment it entered the game's
  // buffer, when a test asks for the log (window.nelaviTouchLog = []).
  const logged = (name, e) => { if (window.nelaviTouchLog) window.nelaviTouchLog.push([name, e ? e.timeStamp : NaN, performance.now()]); };
  function key(name, e) {
    if (!ready()) return;
    const p = Module._malloc(16);
    Module.stringToUTF8(name, p, 16);
    Module._nelavi_key_name(p);
    Module._free(p);
    logged(name, e);
  }
  function char(c, e) {
    if (!ready()) return;
    const cp437 = Module._nelavi_cp437(c.codePointAt(0));
    if (cp437 > 0) Module._nelavi_key_char(cp437);
    logged(c, e);
  }
  // The game's key bar now: its keys' places and whether its screen takes a typed name.
  function keyBar() {
    if (!ready()) return { typing: false, zones: [] };
    try { return JSON.parse(Module.UTF8ToString(Module._nelavi_key_bar())); } catch { return { typing: false, zones: [] }; }
  }
  // A point of the page in the game's 640x480.
  function gamePoint(x, y) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((x - r.left) * 640 / r.width), Math.floor((y - r.top) * 480 / r.height)];
  }

  function useTouch(on) {
    body.classList.toggle('touch', on);
    window.dispatchEvent(new Event('resize'));  // the picture's area changed
  }
  if (matchMedia('(pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches) useTouch(true);
  document.addEventListener('keydown', e => {
    if (e.target !== typing && e.key !== 'Unidentified' && e.key !== 'Process' && body.classList.contains('touch')) useTouch(false);
  }, true);

  // ---- swipes and taps on the picture ----
  const strokes = new Map();  // pointer id -> { x0, y0, ax, ay, direction, moved, t }
  function deadZone() {
    const r = canvas.getBoundingClientRect();
    return Math.max(10, kDeadShare * Math.min(r.width, r.height));
  }
  function onDown(e) {
    if (e.pointerType === 'mouse') return;
    if (!body.classList.contains('touch')) useTouch(true);
    if (!ready() || e.target.closest('#touch') || e.target.closest('footer')) return;
    e.preventDefault();
    strokes.set(e.pointerId, { x0: e.clientX, y0: e.clientY, ax: e.clientX, ay: e.clientY, direction: null, moved: false });
  }
  function onMove(e) {
    const s = strokes.get(e.pointerId);
    if (!s) return;
    e.preventDefault();
    const dx = e.clientX - s.ax, dy = e.clientY - s.ay;
    const dead = deadZone();
    if (Math.max(Math.abs(dx), Math.abs(dy)) < dead) return;
    const direction = Math.abs(dx) >= Math.abs(dy) ? (dx < 0 ? 'Left' : 'Right') : (dy < 0 ? 'Up' : 'Down');
    // The anchor follows the finger, so a turn within one stroke is measured from where it began.
    s.ax = e.clientX;
    s.ay = e.clientY;
    s.moved = true;
    if (direction !== s.direction) {
      s.direction = direction;
      key(direction, e);
    }
  }
  function onUp(e) {
    const s = strokes.get(e.pointerId);
    if (!s) return;
    strokes.delete(e.pointerId);
    e.preventDefault();
    if (s.moved || Math.hypot(e.clientX - s.x0, e.clientY - s.y0) >= deadZone()) return;
    // A tap: the key of the bar's zone there, or the phone's keyboard where a name is typed.
    const [x, y] = gamePoint(e.clientX, e.clientY);
    if (x < 0 || y < 0 || x >= 640 || y >= 480) return;
    const given = Module.UTF8ToString(Module._nelavi_tap(x, y));
    if (given) logged(given, e);
    if (!given && keyBar().typing) openKeyboard();
  }
  document.addEventListener('pointerdown', onDown, { passive: false });
  document.addEventListener('pointermove', onMove, { passive: false });
  // Where the browser has them, the moves as they come rather than once a frame: the turn
  // reaches the game up to a frame sooner (the frame's own move then finds nothing new).
  document.addEventListener('pointerrawupdate', onMove);
  document.addEventListener('pointerup', onUp, { passive: false });
  document.addEventListener('pointercancel', e => strokes.delete(e.pointerId));
  // No scrolling, zooming, pull-to-refresh or long-press menu while the finger plays.
  document.addEventListener('touchmove', e => { if (e.cancelable && !e.target.closest('footer')) e.preventDefault(); }, { passive: false });
  document.addEventListener('contextmenu', e => { if (body.classList.contains('touch')) e.preventDefault(); });

  // ---- the d-pad and the strip ----
  for (const b of controls.querySelectorAll('[data-key]')) {
    b.addEventListener('pointerdown', e => {
      e.preventDefault();
      b.classList.add('held');
      const k = b.dataset.key;
      if (k.length === 1) char(k, e); else key(k, e);
    });
    for (const end of ['pointerup', 'pointercancel', 'pointerleave']) b.addEventListener(end, () => b.classList.remove('held'));
  }
  document.getElementById('keyboard').addEventListener('pointerdown', e => { e.preventDefault(); openKeyboard(); });

  // ---- the phone's keyboard ----
  // A hidden field takes what the keyboard types (umlauts as it gives them); each character
  // goes to the game as its key, and the field stays empty. It is closed again once the game's
  // screen no longer takes a name.
  function openKeyboard() {
    typing.value = '';
    typing.focus({ preventScroll: true });
    watchTyping();
  }
  let typingTimer = 0;
  function watchTyping() {
    clearTimeout(typingTimer);
    if (document.activeElement !== typing) return;
    if (!keyBar().typing) { typing.blur(); return; }
    typingTimer = setTimeout(watchTyping, 250);
  }
  typing.addEventListener('beforeinput', e => {
    e.preventDefault();
    if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') { key('Enter'); return; }
    if (e.inputType.startsWith('delete')) { key('Backspace'); return; }
    for (const c of e.data || '') char(c);
  });
  // Where the browser gave the text without a beforeinput it could cancel.
  typing.addEventListener('input', () => {
    for (const c of typing.value) char(c);
    typing.value = '';
  });
})();
