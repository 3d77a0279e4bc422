// Runs in the page before its own scripts (on every load): the one place that knows how the
// page under test shows its state. The test reads only window.__tt. Two pages are known:
// the web build (window.tumbleton.state() is the game's own state: frames, score,
// max_score, uid, the form ids on show) and the stand-in page of tests/web/fixture.
(() => {
  const FORM_MENU = 0, FORM_READY = 1100, FORM_DEAD = 10100;
  const page = () => window.tumbleton;
  const built = () => page() && typeof page().state === 'function';
  window.__tt = {
    kind() {
      return !page() ? 'none' : built() ? 'build' : 'fixture';
    },
    // {frames, screen ('title', 'ready', 'playing', 'dead'), uid, score, best} or null
    // while the game is not running.
    state() {
      const t = page();
      if (!t) return null;
      if (!built())
        return { frames: t.frames, screen: t.screen, uid: t.uid, score: t.score, best: t.best };
      let s = null;
      try {
        s = t.state();
      } catch (e) {
        return null;
      }
      if (!s || s.frames === undefined) return null;
      const shown = s.screens || [];
      const screen = shown.includes(FORM_DEAD) ? 'dead' : shown.includes(FORM_MENU) ? 'title'
        : shown.includes(FORM_READY) ? 'ready' : 'playing';
      return { frames: s.frames, screen, uid: s.uid, score: s.score, best: s.max_score, shown };
    },
    // Stops the game's clock from `frame` on (undefined: goes on), where the page can.
    hold(frame) {
      if (page()) page().holdAtFrame = frame === undefined ? null : frame;
    },
    canHold() {
      return !!page() && (!built() || !!page().canHold);
    },
    // The stand-in page plays a replay's text in place; the build plays ?replay=NAME.
    replayInPlace() {
      return !built();
    },
    replay(text) {
      page().replay(text);
    },
    // {ok, hash, frames, error} once done, else null.
    replayResult() {
      const t = page();
      if (!t) return null;
      if (!built()) return t.replayResult;
      if (t.exitCode === null || t.exitCode === undefined) return null;
      const line = t.replayLine() || '';
      const m = /same final state ([0-9a-f]{32})/.exec(line);
      const frames = /"frames":(\d+)/.exec(line);
      return { ok: t.exitCode === 0 && !!m, hash: m ? m[1] : '', frames: frames ? +frames[1] : 0,
               error: m ? '' : line || (t.lines || []).slice(-3).map((l) => l.text).join(' | ') };
    },
    firstTitleMs() {
      return page() ? page().firstTitleMs : undefined;
    },
    frameMs() {
      return (page() && page().frameMs) || [];
    },
    extra(name) {
      return page() ? page()[name] : undefined;
    },
  };
})();
