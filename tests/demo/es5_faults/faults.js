(function (seconds) {
  fetch('/report').then(function () {}).catch(function () {});
  var address = new URL(location.href), say = 'wait {s} s'.replaceAll('{s}', seconds);
})
