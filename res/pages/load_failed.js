// Runs in the program's own script world over its error page, which runs no script
// of its own: only a real click of the player's reaches the program.
(function (seconds) {
  var button = document.getElementById('retry');
  var status = document.getElementById('status');
  if (!button || !status || window.veilpaneArmed) return;
  window.veilpaneArmed = true;
  var timer = 0;
  function say(text) { status.textContent = text; }
  function trying() {
    clearInterval(timer);
    button.disabled = true;
    say(status.dataset.trying);
  }
  button.addEventListener('click', function (event) {
    if (!event.isTrusted || button.disabled) return;
    trying();
    window.webkit.messageHandlers.veilpaneRetry.postMessage('retry');
  });
  if (seconds > 0) {
    var left = seconds;
    var show = function () {
      if (left > 0) say(status.dataset.waiting.split('{s}').join(left));
      else trying();
    };
    show();
    timer = setInterval(function () { --left; show(); }, 1000);
  }
})
