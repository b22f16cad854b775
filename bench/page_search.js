// Appended to a copy of an exported page by bench/figures.py: times the
// page's search in the browser, as keys typed one by one would run it (the
// search itself, then the layout it causes), and writes the figures, in
// milliseconds, into the page for --dump-dom to give them back.
(function () {
  var ready = performance.now();
  var form = document.getElementById('filters');
  var box = document.getElementById('search');
  function timed(step) {
    var t0 = performance.now();
    step();
    document.body.offsetHeight;  // the layout the change calls for
    return performance.now() - t0;
  }
  // Each value as a key makes it: submitted at once, as Enter does (a key
  // typed waits a few milliseconds more before the same search).
  function typing(input, text, into) {
    for (var i = 1; i <= text.length; i++) {
      input.value = text.slice(0, i);
      into.push(timed(function () { form.requestSubmit(); }));
    }
    for (var j = text.length - 1; j >= 0; j--) {
      input.value = text.slice(0, j);
      into.push(timed(function () { form.requestSubmit(); }));
    }
  }
  var perDisk = [], whole = [];
  var column = form.querySelector('input[data-col=category]');
  var disk = form.querySelector('input[data-col=disk]');
  for (var round = 0; round < 3; round++) {
    typing(box, 'basica', perDisk);
    typing(column, 'games', perDisk);
    typing(disk, 'disk01', perDisk);
  }
  // The search found what it was asked: the count of one search, as shown.
  box.value = 'basica';
  form.requestSubmit();
  var found = document.getElementById('count').textContent;
  box.value = '';
  form.requestSubmit();
  var switchTime = timed(function () { form.querySelector('input[name=view][value=all]').click(); });
  for (var round2 = 0; round2 < 3; round2++) {
    typing(box, 'basica', whole);
    typing(disk, 'disk01', whole);
  }
  var sortTime = timed(function () { document.querySelector('th[data-col=size] button').click(); });
  document.body.setAttribute('data-bench', JSON.stringify({
    ready: ready, rows: document.querySelectorAll('#whole tbody tr').length,
    found: found, per_disk: perDisk, whole: whole, switch_view: switchTime, sort: sortTime }));
})();
