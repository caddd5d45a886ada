// The music's sound in the page (emscripten --js-library): tracks decoded by the browser and played through
// one AudioContext. A track keeps what the graph wants of it (playing or not, from which position, since
// when on performance.now()) and the sound follows: a source starts at the wanted position when the track is
// decoded and the context runs, and stops when the context stops. A page's context runs only after a click
// or a key, so the first of them on the page makes or resumes it; until then the graph keeps the position on
// the counter and the sound joins in where the clock is.
mergeInto(LibraryManager.library, {
  $LumarisAudio__postset: 'LumarisAudio.listen();',
  $LumarisAudio: {
    context: null,
    tracks: {},
    next: 1,
    waitSaid: false,
    now: function () { return performance.now() / 1000; },
    makeContext: function () {
      if (LumarisAudio.context) return LumarisAudio.context;
      var Context = typeof window !== 'undefined' && (window.AudioContext || window.webkitAudioContext);
      if (!Context) return null;
      var ctx = new Context();
      ctx.onstatechange = function () {
        for (var id in LumarisAudio.tracks) LumarisAudio.sync(LumarisAudio.tracks[id]);
      };
      LumarisAudio.context = ctx;
      return ctx;
    },
    listen: function () {
      if (typeof window === 'undefined') return;
      var wake = function () {
        var ctx = LumarisAudio.makeContext();
        if (ctx && ctx.state === 'suspended') ctx.resume();
      };
      ['pointerdown', 'mousedown', 'keydown', 'touchend'].forEach(function (type) {
        window.addEventListener(type, wake, true);
      });
      Module['lumarisMusic'] = {
        // The first track's position as heard, in seconds; -1 while it does not sound.
        position: function () {
          for (var id in LumarisAudio.tracks) return LumarisAudio.heard(LumarisAudio.tracks[id]);
          return -1;
        },
        state: function () { return LumarisAudio.context ? LumarisAudio.context.state : 'none'; },
      };
    },
    // The context's time being heard now, from its output timestamp where it gives one.
    heardContextTime: function (ctx) {
      if (ctx.getOutputTimestamp) {
        var ts = ctx.getOutputTimestamp();
        if (ts && ts.performanceTime > 0) return ts.contextTime + (performance.now() - ts.performanceTime) / 1000;
      }
      return ctx.currentTime - (ctx.baseLatency || 0) - (ctx.outputLatency || 0);
    },
    heard: function (t) {
      var ctx = LumarisAudio.context;
      if (!t.source || !ctx || ctx.state !== 'running') return -1;
      return Math.max(0, t.startOffset + (LumarisAudio.heardContextTime(ctx) - t.startContextTime));
    },
    stopSource: function (t) {
      if (!t.source) return;
      try { t.source.stop(); } catch (e) { /* never started */ }
      t.source.disconnect();
      t.source = null;
    },
    sync: function (t) {
      var ctx = LumarisAudio.context;
      if (!t.playing || !t.buffer || !ctx || ctx.state !== 'running') {
        LumarisAudio.stopSource(t);
        return;
      }
      if (t.source) return;
      // What is started now is heard after the context's latency: it starts that much further on.
      var latency = (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
      var at = t.offset + (LumarisAudio.now() - t.since) + latency;
      if (at >= t.buffer.duration) return;
      var source = ctx.createBufferSource();
      source.buffer = t.buffer;
      source.connect(t.gain);
      source.start(0, at);
      t.source = source;
      t.startOffset = at;
      t.startContextTime = ctx.currentTime;
    },
  },

  lumaris_audio_available__deps: ['$LumarisAudio'],
  lumaris_audio_available: function () {
    return typeof window !== 'undefined' && (window.AudioContext || window.webkitAudioContext) ? 1 : 0;
  },

  lumaris_audio_open__deps: ['$LumarisAudio'],
  lumaris_audio_open: function (path) {
    var ctx = LumarisAudio.makeContext();
    if (!ctx) return 0;
    var bytes = FS.readFile(UTF8ToString(path));
    var id = LumarisAudio.next++;
    var gain = ctx.createGain();
    gain.connect(ctx.destination);
    var t = { buffer: null, playing: false, offset: 0, since: LumarisAudio.now(), gain: gain, source: null };
    LumarisAudio.tracks[id] = t;
    var began = performance.now();
    ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)).then(function (buffer) {
      if (LumarisAudio.tracks[id] !== t) return;
      t.buffer = buffer;
      console.log('lumaris: the music is decoded (' + buffer.duration.toFixed(2) + ' s) in ' +
                  Math.round(performance.now() - began) + ' ms');
      LumarisAudio.sync(t);
    }, function (error) {
      console.log('lumaris: the browser cannot decode the music, it plays in silence: ' + error);
    });
    return id;
  },

  lumaris_audio_play__deps: ['$LumarisAudio'],
  lumaris_audio_play: function (id, seconds) {
    var t = LumarisAudio.tracks[id];
    if (!t) return;
    t.playing = true;
    t.offset = seconds;
    t.since = LumarisAudio.now();
    LumarisAudio.stopSource(t);
    LumarisAudio.sync(t);
    var ctx = LumarisAudio.context;
    if (ctx && ctx.state !== 'running' && !LumarisAudio.waitSaid) {
      LumarisAudio.waitSaid = true;
      console.log('lumaris: the music starts at the first click or key on the page (the browser asks for one)');
    }
  },

  lumaris_audio_stop__deps: ['$LumarisAudio'],
  lumaris_audio_stop: function (id) {
    var t = LumarisAudio.tracks[id];
    if (!t) return;
    t.playing = false;
    LumarisAudio.stopSource(t);
  },

  lumaris_audio_volume__deps: ['$LumarisAudio'],
  lumaris_audio_volume: function (id, gain) {
    var t = LumarisAudio.tracks[id];
    if (t) t.gain.gain.value = gain;
  },

  lumaris_audio_position__deps: ['$LumarisAudio'],
  lumaris_audio_position: function (id) {
    var t = LumarisAudio.tracks[id];
    return t ? LumarisAudio.heard(t) : -1;
  },

  lumaris_audio_close__deps: ['$LumarisAudio'],
  lumaris_audio_close: function (id) {
    var t = LumarisAudio.tracks[id];
    if (!t) return;
    LumarisAudio.stopSource(t);
    t.gain.disconnect();
    delete LumarisAudio.tracks[id];
  },
});
