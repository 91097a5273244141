"use strict";
// The cell page: the cell drawn as the main window draws it, polled twice a second.

// Where things stand in the 660 x 580 picture of the main window (the numbers of its
// layout, so the pictures sit on the pads of the background drawing).
const layout = {
  panel: [660, 580],
  stations: { 1: [356, 86, 100, 100], 2: [24, 318, 100, 100], 3: [196, 318, 100, 100], 4: [356, 318, 100, 100] },
  machineStatus: [552, 40, 80, 80],
  magazine: [552, 160, 80, 80],
  machineOrder: [10, 14, 300, 130],
  mountingOrder: [4, 440, 194, 70],
  bufferOrder: [200, 440, 172, 70],
};
const PollMs = 500;
const OeePollMs = 30000;

function place(element, rect) {
  const [w, h] = layout.panel;
  element.style.left = (rect[0] / w * 100) + "%";
  element.style.top = (rect[1] / h * 100) + "%";
  element.style.width = (rect[2] / w * 100) + "%";
  element.style.height = (rect[3] / h * 100) + "%";
}

function buildStations() {
  const cell = document.getElementById("cell");
  for (const [tag, rect] of Object.entries(layout.stations)) {
    const station = document.createElement("div");
    station.id = "station-" + tag;
    station.className = "station placed";
    place(station, [rect[0] - 20, rect[1] - 24, rect[2] + 40, rect[3] + 45]);
    // The station's name is part of the background drawing, under its pad.
    station.innerHTML = '<div class="number"></div><img alt="">';
    cell.appendChild(station);
  }
  for (const element of cell.querySelectorAll("[data-rect]")) place(element, layout[element.dataset.rect]);
}

function orderLines(station, withTimes, cell) {
  if (!station || !station.pallet) return "";
  const lines = [["Operasjon:", station.operation], ["Ordre:", station.order], ["Materialnr.:", station.material]];
  if (withTimes && cell.programSince) lines.push(["Starttidspunkt for operasjon:", zeltTime(cell.programSince)]);
  return lines;
}

function showOrder(id, lines) {
  const box = document.getElementById(id);
  const html = (lines || []).map(([caption, value]) =>
    '<div><span class="caption">' + caption + '</span> <span>' + escapeHtml(value || "") + "</span></div>").join("");
  if (box.innerHTML !== html) box.innerHTML = html;
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, c => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" }[c]));
}

function showStations(cell) {
  for (const station of cell.stations) {
    const element = document.getElementById("station-" + station.tag);
    if (!element) continue;
    element.dataset.pallet = station.pallet;
    element.dataset.state = station.state;
    element.title = station.name + ": " + station.stateText;
    const image = element.querySelector("img");
    const source = "/static/" + station.picture + ".bmp";
    if (image.getAttribute("src") !== source) image.setAttribute("src", source);
    image.alt = station.stateText;
    element.querySelector(".number").textContent = station.pallet ? "Palett " + station.pallet : "";
  }
  const byTag = Object.fromEntries(cell.stations.map(s => [s.tag, s]));
  showOrder("machineOrder", orderLines(byTag[1], true, cell));
  showOrder("mountingOrder", orderLines(byTag[2], false, cell));
  showOrder("bufferOrder", orderLines(byTag[3], false, cell));
}

function showWarnings(warnings) {
  const list = document.getElementById("warnings");
  const html = warnings.map(w => "<li>" + escapeHtml(w) + "</li>").join("");
  if (list.innerHTML !== html) list.innerHTML = html;
}

function showCell(cell) {
  zeltText("name", cell.name + (cell.workCenter ? " – " + String(cell.workCenter).padStart(6, "0") : ""));
  zeltText("mode", cell.modeText);
  zeltText("machineState", cell.machineStateText);
  document.getElementById("machineState").className = "chip " + (zeltStateClass[cell.machineState] || "");
  zeltText("link", cell.link === null ? "" : "Styring " + cell.link);
  document.getElementById("link").className = "chip " + (cell.link === "tilkoblet" ? "ok" : "fault");
  zeltText("updated", "Oppdatert " + zeltTime(cell.updated).substring(11));
  zeltText("step", cell.step === null ? "" : "Steg " + cell.step);
  zeltText("waiting", cell.waitingFor || "");
  zeltText("program", cell.program || "–");
  zeltText("programSince", cell.programSince ? "siden " + zeltTime(cell.programSince) : "");
  zeltText("lastStop", cell.lastStop.time ? zeltTime(cell.lastStop.time) + " " + cell.lastStop.cause : "–");
  const picture = document.getElementById("machineStatusPicture");
  const source = zeltMachinePicture(cell.machineState);
  if (picture.getAttribute("src") !== source) picture.setAttribute("src", source);
  showStations(cell);
  showWarnings(cell.warnings);
}

async function pollCell() {
  try {
    showCell(await zeltFetch("/api/cell"));
    document.getElementById("offline").hidden = true;
  } catch (error) {
    document.getElementById("offline").hidden = false;
  }
  setTimeout(pollCell, PollMs);
}

function showOee(oee) {
  const day = oee.days[oee.days.length - 1];
  if (day) {
    zeltText("partsToday", String(day.parts));
    zeltText("goodToday", String(day.goodParts));
    zeltText("oeeToday", zeltPercent(day.oee));
    zeltText("availabilityToday", zeltPercent(day.availability));
    zeltText("performanceToday", zeltPercent(day.performance));
    zeltText("qualityToday", zeltPercent(day.quality));
  }
  const rows = oee.shifts.map(s => "<tr><td>" + escapeHtml(s.label) + "</td><td>" + s.parts + " deler</td><td>OEE " +
    zeltPercent(s.oee) + "</td></tr>").join("");
  document.getElementById("shiftTable").innerHTML = rows;
}

async function pollOee() {
  try {
    showOee(await zeltFetch("/api/oee"));
  } catch (error) {
    // The cell poll shows a lost connection; the figures stay as they were.
  }
  setTimeout(pollOee, OeePollMs);
}

buildStations();
pollCell();
pollOee();
