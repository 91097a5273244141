"use strict";
// The plant page: one tile per machine of the shared cell database.

const PollMs = 2000;

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, c => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" }[c]));
}

function tileHtml(machine) {
  const spindle = machine.stations.find(s => s.tag === 1);
  const order = spindle && spindle.pallet ? spindle.order + " / " + spindle.operation + " (" + spindle.material + ")" : "–";
  const stop = machine.lastStop.time ? zeltTime(machine.lastStop.time) + " " + machine.lastStop.cause : "–";
  return '<h2>' + escapeHtml(machine.name) + '</h2>' +
    '<p>' + escapeHtml(machine.modeText) + ' · ' + escapeHtml(machine.machineStateText) + '</p>' +
    '<p>Ordre: ' + escapeHtml(order) + '</p>' +
    '<p>Siste stopp: ' + escapeHtml(stop) + '</p>' +
    '<p>Deler i dag: <b>' + machine.today.parts + '</b> (gode ' + machine.today.goodParts + ')</p>' +
    '<p>OEE i dag: <span class="oee">' + zeltPercent(machine.today.oee) + '</span></p>' +
    (machine.warnings.length ? '<ul class="warnings">' + machine.warnings.map(w => "<li>" + escapeHtml(w) + "</li>").join("") + "</ul>" : "");
}

async function poll() {
  try {
    const plant = await zeltFetch("/api/plant");
    const tiles = document.getElementById("tiles");
    const html = plant.machines.map(m => '<section class="tile ' + (zeltStateClass[m.machineState] || "") +
      '" id="machine-' + m.machine + '">' + tileHtml(m) + "</section>").join("");
    if (tiles.innerHTML !== html) tiles.innerHTML = html;
    zeltText("updated", "Oppdatert " + zeltTime(plant.updated).substring(11));
    document.getElementById("offline").hidden = true;
  } catch (error) {
    document.getElementById("offline").hidden = false;
  }
  setTimeout(poll, PollMs);
}

poll();
