// The frame loop's wait for the browser's next frame (platform/win/BrowserTurn.cpp). The program sleeps
// through ASYNCIFY and is resumed from requestAnimationFrame through callUserCallback, as emscripten_sleep
// resumes it from its timeout: an exit on the resumed stack then ends the run (onExit) instead of escaping
// to the page as an uncaught ExitStatus.
mergeInto(LibraryManager.library, {
  lumaris_wait_for_browser_frame__deps: ['$callUserCallback'],
  lumaris_wait_for_browser_frame__sig: 'v',
  lumaris_wait_for_browser_frame: function () {
    Asyncify.handleSleep(function (wakeUp) {
      {{{ runtimeKeepalivePush() }}}
      requestAnimationFrame(function () {
        {{{ runtimeKeepalivePop() }}}
        callUserCallback(wakeUp);
      });
    });
  },
});
