// Shared by every demo page: window.veilpaneReport(type, data) posts
// {type, page, ...data} to /report so tests can see what the page received.
(function () {
  'use strict';

  var queue = [];
  var sending = false;

  function post(body) {
    return fetch('/report', {
      method: 'POST',
      keepalive: true,
      headers: { 'Content-Type': 'application/json' },
      body: body
    });
  }

  // One report in flight at a time, so the server sees them in event order.
  function pump() {
    if (sending || queue.length === 0) {
      return;
    }
    sending = true;
    var body = queue.shift();
    post(body).catch(function () {}).then(function () {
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
        post(body).catch(function () {});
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
})();
