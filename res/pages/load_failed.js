// Runs in the program's own script world over its error page, which runs no script
// of its own: only a real click of the player's reaches the program.
(function (seconds) {
  const button = document.getElementById('retry');
  const status = document.getElementById('status');
  if (!button || !status || window.veilpaneArmed) return;
  window.veilpaneArmed = true;
  let timer = 0;
  const say = (text) => { status.textContent = text; };
  const trying = () => {
    clearInterval(timer);
    button.disabled = true;
    say(status.dataset.trying);
  };
  button.addEventListener('click', (event) => {
    if (!event.isTrusted || button.disabled) return;
    trying();
    window.webkit.messageHandlers.veilpaneRetry.postMessage('retry');
  });
  if (seconds > 0) {
    let left = seconds;
    const show = () => left > 0 ? say(status.dataset.waiting.replaceAll('{s}', left)) : trying();
    show();
    timer = setInterval(() => { --left; show(); }, 1000);
  }
})
