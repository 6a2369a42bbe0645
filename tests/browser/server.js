'use strict';
// Serves the page's files over loopback HTTP the way the editor's resource
// provider serves them: the query and any folders are ignored, the root is
// index.html, and only the served table's names are found.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const webDir = path.join(__dirname, '..', '..', 'web');

// name -> [file under web/, MIME type], as in editor/ResourceProvider.cpp.
const SERVED = new Map([
  ['index.html', ['index.html', 'text/html']],
  ['manual.html', ['manual.html', 'text/html']],
  ['style.css', ['style.css', 'text/css']],
  ['bridge.js', ['bridge.js', 'text/javascript']],
  ['core.js', ['js/core.js', 'text/javascript']],
  ['tables.js', ['js/tables.js', 'text/javascript']],
  ['shapes.js', ['js/shapes.js', 'text/javascript']],
  ['presets.js', ['js/presets.js', 'text/javascript']],
  ['controls.js', ['js/controls.js', 'text/javascript']],
  ['presetfiles.js', ['js/presetfiles.js', 'text/javascript']],
  ['filenotices.js', ['js/filenotices.js', 'text/javascript']],
  ['keys.js', ['js/keys.js', 'text/javascript']],
  ['icons.js', ['js/icons.js', 'text/javascript']],
  ['pictures.js', ['js/pictures.js', 'text/javascript']],
  ['draw.js', ['js/draw.js', 'text/javascript']],
  ['fitting.js', ['js/fitting.js', 'text/javascript']],
  ['framepace.js', ['js/framepace.js', 'text/javascript']],
  ['page.js', ['js/page.js', 'text/javascript']],
  ['panel.js', ['js/panel.js', 'text/javascript']],
  ['presetcolumn.js', ['js/presetcolumn.js', 'text/javascript']],
  ['frameloop.js', ['js/frameloop.js', 'text/javascript']],
  ['playing.js', ['js/playing.js', 'text/javascript']],
  ['dialogs.js', ['js/dialogs.js', 'text/javascript']],
  ['ui.js', ['js/ui.js', 'text/javascript']],
]);

function servedName(requestPath) {
  const withoutQuery = requestPath.split('?')[0];
  const name = withoutQuery.slice(withoutQuery.lastIndexOf('/') + 1);
  return name === '' ? 'index.html' : name;
}

// Starts the server on a free loopback port; resolves to {url, close}.
function startServer() {
  const server = http.createServer((request, response) => {
    const row = SERVED.get(servedName(request.url));
    let data = null;
    if (row) {
      try {
        data = fs.readFileSync(path.join(webDir, row[0]));
      } catch (e) {
        data = null; // a page file not written yet is a miss, as in the provider
      }
    }
    if (data === null) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': row[1] });
    response.end(data);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: 'http://127.0.0.1:' + server.address().port + '/',
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

module.exports = { startServer, servedName };
