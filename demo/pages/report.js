// Shared by every demo page: window.veilpaneReport(type, data) posts
// {type, page, ...data} to /report so tests can see what the page received, and
// window.veilpaneQuery(name) reads the page's address as URLSearchParams would.
(function () {
  'use strict';

  var queue = [];
  var sending = false;

  // done() once the report has been answered or has failed. fetch's keepalive outlives a
  // navigation that starts meanwhile, where an XMLHttpRequest would be cut off; IE11 has
  // only the latter.
  function post(body, done) {
    if (window.fetch) {
      fetch('/report', {
        method: 'POST',
        keepalive: true,
        headers: { 'Content-Type': 'application/json' },
        body: body
      }).then(null, function () {}).then(done);
      return;
    }
    // Without done the page is going away: only a request made before it has gone is
    // sure to go out.
    var request = new XMLHttpRequest();
    var answered = false;
    // Events held back by a dialog can all arrive when the request is already done.
    function finish() {
      if (done && !answered) {
        answered = true;
        done();
      }
    }
    request.open('POST', '/report', !!done);
    request.setRequestHeader('Content-Type', 'application/json');
    request.onreadystatechange = function () {
      if (request.readyState === 4) {
        finish();
      }
    };
    try {
      request.send(body);
    } catch (e) {
      setTimeout(finish, 0);
    }
  }

  // One report in flight at a time, so the server sees them in event order.
  function pump() {
    if (sending || queue.length === 0) {
      return;
    }
    sending = true;
    var body = queue.shift();
    post(body, function () {
      sending = false;
      pump();
    });
  }

  // The page is going away: hand whatever is left to the browser at once.
  function flush() {
    while (queue.length > 0) {
      var body = queue.shift();
      var queued = false;
      try {
        queued = navigator.sendBeacon && navigator.sendBeacon('/report', body);
      } catch (e) {
        queued = false;
      }
      if (!queued) {
        post(body, null);
      }
    }
  }

  window.addEventListener('pagehide', flush);
  // A page restored from the back/forward cache may have lost its report in flight.
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) {
      sending = false;
      window.veilpaneReport('pageshow');
    }
  });

  window.veilpaneReport = function (type, data) {
    var report = { type: String(type), page: location.pathname };
    if (data) {
      Object.keys(data).forEach(function (key) {
        if (key !== 'type' && key !== 'page') {
          report[key] = data[key];
        }
      });
    }
    queue.push(JSON.stringify(report));
    pump();
  };

  function decode(text) {
    text = text.replace(/\+/g, ' ');
    try {
      return decodeURIComponent(text);
    } catch (e) {
      // A stray % stays as it is; bytes that are no UTF-8 read as U+FFFD.
      return text.replace(/(%[0-9A-Fa-f]{2})+/g, function (bytes) {
        try {
          return decodeURIComponent(bytes);
        } catch (e2) {
          return '\uFFFD';
        }
      });
    }
  }

  // The first value of name in the query, '' for a name alone, null if none.
  window.veilpaneQuery = function (name) {
    var pairs = location.search.replace(/^\?/, '').split('&');
    for (var i = 0; i < pairs.length; i++) {
      if (pairs[i] === '') {
        continue;
      }
      var at = pairs[i].indexOf('=');
      if (decode(at < 0 ? pairs[i] : pairs[i].slice(0, at)) === name) {
        return at < 0 ? '' : decode(pairs[i].slice(at + 1));
      }
    }
    return null;
  };
})();
