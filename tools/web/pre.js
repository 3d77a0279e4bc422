// Runs inside tumbleton.js before main: mounts the data folder on IndexedDB and loads it,
// and fetches the files the page asked for (Module.ttFiles, paths under the site), so main
// starts only once both are there.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // Store::DefaultDataDir() is $XDG_DATA_HOME/tumbleton.
  ENV['XDG_DATA_HOME'] = '/data';
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('tt-idbfs');
  FS.syncfs(true, function (e) {
    if (e) err('store: cannot load the saved data from IndexedDB: ' + e);
    removeRunDependency('tt-idbfs');
  });
  (Module['ttFiles'] || []).forEach(function (path) {
    var id = 'tt-file ' + path;
    addRunDependency(id);
    fetch(path).then(function (r) {
      if (!r.ok) throw new Error('HTTP status ' + r.status);
      return r.arrayBuffer();
    }).then(function (bytes) {
      var at = '/' + path.replace(/^\/+/, '');
      FS.mkdirTree(at.substring(0, at.lastIndexOf('/')) || '/');
      FS.writeFile(at, new Uint8Array(bytes));
      removeRunDependency(id);
    }, function (e) {
      err('cannot fetch ' + path + ': ' + e.message);
      removeRunDependency(id);
    });
  });
});
