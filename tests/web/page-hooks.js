// Runs in the page before its own scripts (on every load): the one place that knows how the
// page under test shows its state. The test reads only window.__tt.
(() => {
  const page = () => window.tumbleton;
  window.__tt = {
    // {frames, screen, uid, score, best} or null before the game runs.
    state() {
      const t = page();
      return t ? { frames: t.frames, screen: t.screen, uid: t.uid, score: t.score, best: t.best } : null;
    },
    hold(frame) {
      if (page()) page().holdAtFrame = frame;
    },
    replay(text) {
      page().replay(text);
    },
    replayResult() {
      return page() ? page().replayResult : null;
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
